#pragma once

// GCC 12 takes the sized delete of an Asio coroutine frame for a mismatched one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
