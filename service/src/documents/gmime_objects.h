#pragma once

// What the mail reader and the mail writer share of GMime: the library set up once per process,
// and its objects owned by unique_ptr.
#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace korvel::documents::gmime {

struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using Owned = std::unique_ptr<T, Unref>;

// What GLib and GMime free with a function of their own, e.g. OwnedBy<char, g_free>.
template <auto Free> struct FreeWith {
    template <typename T> void operator()(T* handle) const { Free(handle); }
};
template <typename T, auto Free> using OwnedBy = std::unique_ptr<T, FreeWith<Free>>;

inline void initialise_once() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace korvel::documents::gmime
