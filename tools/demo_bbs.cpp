// PENDING: the demo BBS writer (tov-demo-bbs DIR).
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tov-demo-bbs DIR\n", stderr);
    return 2;
  }
  std::filesystem::create_directories(std::string(argv[1]) + "/BBS");
  return 0;
}
