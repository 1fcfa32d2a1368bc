// Started from the shell: the command line gives the drives; the rest is
// the system running on the terminal front end.
int main() { return 0; }
