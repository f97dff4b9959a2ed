#pragma once
// The peer's terminals: real shells ($SHELL, else /bin/sh, TERM=xterm-256color) in pseudo-terminals,
// started in the peer's home. Their output goes to the session as base64 "data" events of
// "terminal_response", each what the pty had at the time up to 64 KiB; an exiting shell sends "closed" with its exit code (128 + signal when killed). With the
// session's toggle "terminal-persistent" on, closing the session keeps its shells for the session's peer; the
// next session to that peer lists them and gets, on reopening one, what it wrote meanwhile as one event.
// session_pause_terminal_output stops reading a shell's output until it is resumed, so that a shell writing
// faster than the UI shows waits on its full pty; hanging up or leaving the session resumes it. Input is
// queued and written by the shell's own I/O thread as the pty takes it, in order, while output goes on being
// read; at most 16 MiB wait per shell, a text past that is refused whole with an "error" event.
// Only sessions added as terminal sessions get shells. An operation a test scripted is left to its script.
#include <string>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// Called with every async call once it is recorded.
void observePeerTerminals(Op operation, const RecordedCall& call);
// Ends every shell and waits for it (control::restart).
void stopPeerTerminals();

namespace control {

// Where the peer's new shells start; the empty text: $HOME.
void setPeerHome(const std::string& path);
// The peer's shells still running, kept ones included.
size_t peerTerminalCount();

}  // namespace control
}  // namespace kestrio::standin
