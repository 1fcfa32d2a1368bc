// A host call that a signal interrupted before it did anything fails with
// EINTR. The handlers ask for interrupted calls to be restarted, but the
// kernel does not restart every call, and the tests run this code under
// handlers of their own. Doing the call again is all it needs: the handler
// has already noted the signal for whoever acts on it.
//
// Only for calls that may be repeated as they are. A wait with a deadline
// goes back to its own loop instead, which works out what is left of the
// time.
#pragma once

#include <cerrno>

// call() returns what the host call returned: negative with errno set on a
// failure, as open, read, write, flock and their kind do.
template <typename Call>
auto RetryOnInterrupt(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}
