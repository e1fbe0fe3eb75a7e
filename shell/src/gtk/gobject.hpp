#pragma once

// Owning wrappers for GLib and GObject values. Whether a pointer is adopted or
// gets a new reference is visible at the call site.

#include <glib-object.h>

#include <utility>

namespace shell::gtk {

template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* p) { return Ref(p); }
  static Ref add(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  Ref(const Ref& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  Ref& operator=(const Ref& o) { return *this = Ref(o); }
  ~Ref() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (auto* p = std::exchange(p_, nullptr)) g_object_unref(p);
  }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// A string that GLib allocated and we must g_free.
class CString {
 public:
  explicit CString(gchar* s = nullptr) : s_(s) {}
  CString(CString&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  CString& operator=(CString&& o) noexcept {
    if (this != &o) {
      g_free(s_);
      s_ = std::exchange(o.s_, nullptr);
    }
    return *this;
  }
  CString(const CString&) = delete;
  CString& operator=(const CString&) = delete;
  ~CString() { g_free(s_); }
  const gchar* get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  gchar* s_;
};

// A GError that frees itself.
class Error {
 public:
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() {
    if (e_) g_error_free(e_);
  }
  GError** out() { return &e_; }
  explicit operator bool() const { return e_ != nullptr; }
  const char* message() const { return e_ ? e_->message : ""; }

 private:
  GError* e_ = nullptr;
};

}  // namespace shell::gtk
