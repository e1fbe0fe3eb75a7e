#pragma once

// What the process writes to its standard error while a value lives: fd 2 goes to a private file
// and comes back at the end, so that a test can tell that a library printed nothing.

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace audio_test {

class CapturedStderr {
 public:
  CapturedStderr() {
    char pattern[] = "/tmp/vardello-stderr.XXXXXX";
    const int file = mkstemp(pattern);
    if (file < 0) throw std::runtime_error("mkstemp failed");
    path_ = pattern;
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(file, 2);
    close(file);
  }
  ~CapturedStderr() {
    restore();
    unlink(path_.c_str());
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  // Ends the capture and gives what was written.
  std::string text() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }

  std::string path_;
  int saved_ = -1;
};

}  // namespace audio_test
