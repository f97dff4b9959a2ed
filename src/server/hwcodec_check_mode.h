#pragma once
// The program's "--check-hwcodec-config" mode: probes the codecs and reports them.

namespace libkestrio::server {

// Probes the machine's hardware codecs and sends the record as Data::HwCodecConfig to the
// main IPC endpoint (empty postfix), which stores it. Never binds an endpoint. The exit
// status: 0 when the record was delivered, 1 when the endpoint could not be reached.
int run_check_hwcodec_config_mode();

}  // namespace libkestrio::server
