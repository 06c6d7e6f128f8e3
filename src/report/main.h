#pragma once
// The program's entry: the dump report with --dump, else the tray application.

namespace Main {
int main(int argc, char** argv);
}
