#include "platform/files.hpp"
#include "shell/startup.hpp"

int main(int argc, char** argv) {
  // Whatever still escapes must put a half-done rewrite back and the terminal with it.
  platform::EndEscapedExceptionsAsRuntimeErrors();
  return shell::MainSequence(argc, argv);
}
