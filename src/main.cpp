#include "shell/startup.hpp"

int main(int argc, char** argv) { return shell::MainSequence(argc, argv); }
