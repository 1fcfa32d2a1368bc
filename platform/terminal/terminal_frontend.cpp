// The terminal front end (ncurses) lands here.
