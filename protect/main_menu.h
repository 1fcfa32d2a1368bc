// The working screen and the system's one loop: choose a drive, see its
// map, choose what to do with its protection, see the outcome.
#pragma once

// Returns when "Programmende" has been chosen in the drive menu.
void MainMenu();
