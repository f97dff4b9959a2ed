#pragma once
// The UI runtime's native port interface: the message objects that native code posts to reply
// ports, and the post function. Plain C layout, so that a core library can build messages itself.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Kinds of a native message; a reader refuses any other number.
enum NativeMessageKind {
  kNativeNull = 0,
  kNativeBool = 1,
  kNativeInt32 = 2,
  kNativeInt64 = 3,
  kNativeDouble = 4,
  kNativeText = 5,  // NUL-terminated UTF-8
  kNativeArray = 6,
  kNativeTypedData = 7,          // copied by the receiver
  kNativeExternalTypedData = 8,  // adopted by the receiver, released through its release function
};

// Element types of typed data.
enum NativeTypedDataType {
  kNativeUint8 = 0,
  kNativeInt8 = 1,
  kNativeInt16 = 2,
  kNativeUint16 = 3,
  kNativeInt32Elements = 4,
  kNativeUint32 = 5,
  kNativeInt64Elements = 6,
  kNativeUint64 = 7,
  kNativeFloat32 = 8,
  kNativeFloat64 = 9,
};

// Called once by the receiver when it drops adopted external data.
typedef void (*NativeReleaseFn)(void* data, void* peer);

typedef struct NativeMessage NativeMessage;
struct NativeMessage {
  int32_t kind;  // a NativeMessageKind
  union {
    bool as_bool;
    int32_t as_int32;
    int64_t as_int64;
    double as_double;
    const char* as_text;
    struct {
      intptr_t length;
      NativeMessage** values;
    } as_array;
    struct {
      int32_t type;     // a NativeTypedDataType
      intptr_t length;  // in elements
      const uint8_t* values;
    } as_typed_data;
    struct {
      int32_t type;
      intptr_t length;
      uint8_t* data;
      void* peer;
      NativeReleaseFn release;
    } as_external_typed_data;
  } value;
};

typedef int64_t NativePortId;

// Posts a message to a reply port; callable from any thread. The message is copied before this
// returns (external data is adopted). False when the port is not open or the message is not
// readable; then nothing is adopted and the caller keeps its external data.
typedef bool (*NativePostFn)(NativePortId port, NativeMessage* message);

// The UI runtime's post function, the one handed to a core library.
bool native_port_post(NativePortId port, NativeMessage* message);

#ifdef __cplusplus
}
#endif
