#pragma once

// Owning wrappers for the C resources the shell and its programs use. One
// idiom for all of them:
//
//   Owned<T, free_fn>   a pointer that free_fn releases (GLib strings, GUri,
//                       GKeyFile, SNDFILE, GBytes, ...): a std::unique_ptr.
//   Ref<T>              a GObject reference; adopt() takes over a reference
//                       the caller was given, add() takes a new one, so the
//                       call site shows which it is.
//   Error               a GError out-parameter that frees itself.
//   Fd                  a file descriptor, closed once.
//   Handle<T, close_fn> any other integer handle (an SDL audio device, say)
//                       with its empty value.

#include <glib-object.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace shell {

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

// A string that GLib allocated.
using CString = Owned<gchar, g_free>;

template <class T, auto Close, T empty = T{}>
class Handle {
 public:
  Handle() = default;
  explicit Handle(T value) : v_(value) {}
  Handle(Handle&& o) noexcept : v_(std::exchange(o.v_, empty)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      v_ = std::exchange(o.v_, empty);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  T get() const { return v_; }
  explicit operator bool() const { return v_ != empty; }
  T release() { return std::exchange(v_, empty); }
  void reset() {
    if (v_ != empty) Close(std::exchange(v_, empty));
  }

 private:
  T v_ = empty;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* p) { return Ref(p); }
  static Ref add(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  Ref(const Ref& o) : Ref(add(o.get())) {}
  Ref& operator=(const Ref& o) { return *this = Ref(o); }
  Ref(Ref&&) noexcept = default;
  Ref& operator=(Ref&&) noexcept = default;

  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  explicit operator bool() const { return static_cast<bool>(p_); }
  void reset() { p_.reset(); }

 private:
  explicit Ref(T* p) : p_(p) {}
  Handle<T*, g_object_unref> p_;
};

class Error {
 public:
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() {
    if (e_) g_error_free(e_);
  }
  GError** out() { return &e_; }
  GError* get() const { return e_; }
  explicit operator bool() const { return e_ != nullptr; }
  const char* message() const { return e_ ? e_->message : ""; }

 private:
  GError* e_ = nullptr;
};

// Closing a descriptor whose data must reach the disk is a step of its own
// (see Fd::close), so the destructor's close is for error paths only.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now and tells how it went (0, or -1 with errno set).
  int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }
  void reset() { close(); }

 private:
  int fd_ = -1;
};

}  // namespace shell
