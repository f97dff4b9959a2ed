#pragma once
// The C interface of libkestrio apart from its wire_<operation> entries: the argument records the
// UI fills, their allocators, the reply object of a sync call, and the plain entry points.
#include <stdint.h>

#include "engine/native_port.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct wire_uint_8_list {
  uint8_t* ptr;
  int32_t len;
} wire_uint_8_list;

typedef struct wire_StringList {
  wire_uint_8_list** ptr;
  int32_t len;
} wire_StringList;

typedef struct wire_int_32_list {
  int32_t* ptr;
  int32_t len;
} wire_int_32_list;

// The reply of a sync call: an array message [value, ok]; released with free_WireSyncReturn.
typedef NativeMessage* WireSyncReturn;

wire_uint_8_list* new_uint_8_list_0(int32_t len);
wire_StringList* new_StringList_0(int32_t len);
wire_int_32_list* new_int_32_list_0(int32_t len);
void free_WireSyncReturn(WireSyncReturn reply);
void store_vm_post_cobject(NativePostFn post);

// Pixels of the display's current frame, or null; session_id is the UUID text (36 characters).
const uint8_t* session_get_rgba(const char* session_id, int32_t display);

// Called once by the launcher before the UI exists.
bool kestrio_core_main(void);
// Called when the application is reopened after launch.
void handle_applicationShouldOpenUntitledFile(void);

#ifdef __cplusplus
}
#endif
