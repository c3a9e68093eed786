#include "codec/jpeg/jpeg_error.h"

#include <cstring>
#include <type_traits>

namespace imgbind::codec::jpeg {

// Standard layout is what lets manager_of cast a pointer to the first member back to the whole
// struct.
static_assert(std::is_standard_layout_v<JpegErrorManager>);

namespace {

// Every message the library's table can raise fits in this many bytes.
constexpr size_t kMaxMessageBytes = 80;

// Our own message codes, past the library's table.
constexpr int kFirstAddonMessage = 1000;
constexpr int kTooManyScans = kFirstAddonMessage;
const char* const kAddonMessages[] = {"too many progressive scans", nullptr};

JpegErrorManager& manager_of(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

}  // namespace

void init_jpeg_error_manager(JpegErrorManager& manager) {
  std::memset(&manager, 0, sizeof(manager));
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = raise_jpeg_error;
  manager.pub.emit_message = ignore_jpeg_message;
  manager.pub.addon_message_table = kAddonMessages;
  manager.pub.first_addon_message = kFirstAddonMessage;
  manager.pub.last_addon_message = kTooManyScans;
}

namespace {

// The library calls this at least once per row of blocks while it reads scans, and the
// scan's header (its components) is known by the first call of each scan.
void check_scan_count(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto& count = *reinterpret_cast<JpegErrorManager::ScanCount*>(cinfo->progress);
  if (cinfo->input_scan_number <= count.scans) return;
  count.scans = cinfo->input_scan_number;
  for (int c = 0; c < cinfo->comps_in_scan; ++c) {
    const jpeg_component_info& comp = *cinfo->cur_comp_info[c];
    count.blocks += uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
  }
  if (count.scans <= kMaxJpegScans && count.blocks <= kMaxJpegScanBlocks) return;
  cinfo->err->msg_code = kTooManyScans;
  cinfo->err->error_exit(common);
}

}  // namespace

void limit_jpeg_scans(jpeg_decompress_struct& cinfo) {
  auto& count = manager_of(reinterpret_cast<j_common_ptr>(&cinfo)).scan_count;
  count = {};
  count.pub.progress_monitor = check_scan_count;
  cinfo.progress = &count.pub;
}

void raise_jpeg_error(j_common_ptr cinfo) {
  JpegErrorManager& manager = manager_of(cinfo);
  std::memset(manager.message, 0, sizeof(manager.message));
  if (manager.pub.format_message != nullptr) {
    manager.pub.format_message(cinfo, manager.message);
  } else {
    std::snprintf(manager.message, sizeof(manager.message), "libjpeg error: %d",
                  manager.pub.msg_code);
  }
  // The non-zero value makes setjmp return a second time as a failure.
  std::longjmp(manager.jump, 1);
}

void ignore_jpeg_message(j_common_ptr, int) {}

bool run_jpeg_step(JpegErrorManager& manager, void (*step)(void*), void* context) {
  if (setjmp(manager.jump) != 0) return false;
  step(context);
  return true;
}

std::string jpeg_error_text(const JpegErrorManager& manager) {
  return std::string(manager.message, strnlen(manager.message, kMaxMessageBytes));
}

}  // namespace imgbind::codec::jpeg
