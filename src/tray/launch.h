#pragma once
// The menu-bar application's launch: checks for a graphical session, composes
// the real services and runs the event loop until "Quit".

int launch(int argc, char** argv);
