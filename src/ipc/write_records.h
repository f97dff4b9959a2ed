#pragma once
// The record contents of Data messages, fields in their written order.
#include "ipc/data.h"
#include "ipc/write_json.h"

namespace libkestrio::ipc {

void write_login_content(JsonObjectWriter& message, const data::Login& login);
// null, or [Config, Config2].
void write_sync_config_content(JsonObjectWriter& message, const data::SyncConfig& sync);
void write_read_job_init_result_content(JsonObjectWriter& message, const data::ReadJobInitResult& result);
// The block of bytes never travels.
void write_file_block_from_cm_content(JsonObjectWriter& message, const data::FileBlockFromCM& block);
void write_file_read_done_content(JsonObjectWriter& message, const data::FileReadDone& done);
void write_file_read_error_content(JsonObjectWriter& message, const data::FileReadError& error);
void write_file_digest_from_cm_content(JsonObjectWriter& message, const data::FileDigestFromCM& digest);
void write_all_files_result_content(JsonObjectWriter& message, const data::AllFilesResult& result);

// "id" is left out when empty.
void write_config_record(std::string& out, const Config& config);
void write_config2_record(std::string& out, const Config2& config);

}  // namespace libkestrio::ipc
