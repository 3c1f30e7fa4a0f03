/*
 * Keeps the table of supported vendor/product rows, opens the HID interfaces that match it,
 * identifies the mouse behind each, and carries commands and notices for the selected mouse.
 * `EnumerateDevice` builds entries privately and identifies them without the lock, then publishes
 * them into `entries_` under `mutex_`. `SelectedEntryLocked` picks a cable entry before a receiver
 * and caches the pick in `cached_` until the selection or the entries change. `SendCommand` drains
 * stale reports, writes, and reads until a completion arrives; link and DPI notices met along the
 * way go to `held_` for `TakeHeldNotice`. `mutex_` guards the table, the entries, the selection,
 * the cache and `held_`; device I/O runs outside it.
 */
#include "device/device_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

namespace rodent {

bool IsAcceptedUsage(uint16_t usage_page, uint16_t usage) {
  // Only these two usage page/usage pairs are opened by a scan. Any other collection of a
  // supported device is skipped.
  return (usage_page == 0x0001 && usage == 0x0000) || (usage_page == 0xFF01 && usage == 0x0010);
}

bool IsFirmwareUsage(uint16_t usage_page, uint16_t usage) {
  // Matched only by `OpenFirmwareInterface`. A scan never opens this collection, because
  // `IsAcceptedUsage` rejects it.
  return usage_page == 0xFFEF && usage == 0x0000;
}

// `device_type` 0 means the mouse was not identified, and such an entry is never selected. A
// `link_state` above 0 counts as present for `IsTypePresent` and for the identify step of a scan.
struct DeviceManager::Entry {
  int index = 0;
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string path;
  std::u16string name;  // always empty
  std::unique_ptr<HidHandle> handle;
  int release = 0;
  int device_type = 0;
  int mode = kModeCable;
  int link_state = kLinkOnline;
  std::u16string device_code;
  IdentityBlock identity;
};

// A scanned interface: counts the reports read from it and tells the manager
// of every report that arrives, so that the worker can sleep until one does.
class DeviceManager::CountedHandle final : public HidHandle {
 public:
  CountedHandle(std::unique_ptr<HidHandle> inner, DeviceManager& manager)
      : inner_(std::move(inner)), manager_(manager) {}
  // The listener is removed before `inner_` is destroyed, so the back end no longer calls into
  // this handle once it is gone.
  ~CountedHandle() override { inner_->SetInputListener(nullptr); }
  // True when the back end tells of arriving input.
  bool Listen() {
    // Each arrival runs `InputArrived`, which counts it and calls the wake function set by
    // `SetInputWake`.
    return inner_->SetInputListener([this] { manager_.InputArrived(); });
  }
  int Write(const uint8_t* data, size_t length) override { return inner_->Write(data, length); }
  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    const int got = inner_->Read(data, length, timeout_ms);
    // Only reads that delivered bytes are counted; timeouts and errors are not.
    if (got > 0) manager_.taken_.fetch_add(1);
    return got;
  }
  std::string LastError() const override { return inner_->LastError(); }

 private:
  std::unique_ptr<HidHandle> inner_;
  DeviceManager& manager_;
};

void DeviceManager::SetInputWake(std::function<void()> wake) {
  std::lock_guard lock(wake_mutex_);
  wake_ = std::move(wake);
}

void DeviceManager::InputArrived() {
  // The count is raised before the wake. `wake_` runs under `wake_mutex_`, so `SetInputWake` waits
  // for a running wake to end.
  arrived_.fetch_add(1);
  std::lock_guard lock(wake_mutex_);
  if (wake_) wake_();
}

DeviceManager::DeviceManager(HidBackend& backend, Clock& clock, AppSettings& settings)
    : backend_(backend), clock_(clock), settings_(settings) {}

DeviceManager::~DeviceManager() {
  CloseAll();
  firmware_.reset();
}

// --- Support table ---------------------------------------------------------

void DeviceManager::AddSupportRow(int vid, int pid, const std::u16string& name, int device_type,
                                  int mode, const std::u16string& device_code) {
  std::lock_guard lock(mutex_);
  // Duplicate rows are kept. Each lookup below takes the first matching row.
  support_.push_back(SupportRow{vid, pid, name, device_type, mode, device_code});
}

void DeviceManager::ClearSupportTable() {
  std::lock_guard lock(mutex_);
  support_.clear();
}

std::vector<SupportRow> DeviceManager::SupportTable() const {
  std::lock_guard lock(mutex_);
  return support_;
}

bool DeviceManager::IsSupported(int vid, int pid) const {
  std::lock_guard lock(mutex_);
  return IsSupportedLocked(vid, pid);
}

int DeviceManager::ModeOf(int vid, int pid) const {
  std::lock_guard lock(mutex_);
  return ModeOfLocked(vid, pid);
}

int DeviceManager::TypeOf(int vid, int pid, const std::u16string& device_code) const {
  std::lock_guard lock(mutex_);
  return TypeOfLocked(vid, pid, device_code);
}

bool DeviceManager::IsSupportedLocked(int vid, int pid) const {
  return std::any_of(support_.begin(), support_.end(),
                     [&](const SupportRow& r) { return r.vid == vid && r.pid == pid; });
}

int DeviceManager::ModeOfLocked(int vid, int pid) const {
  for (const auto& r : support_) {
    if (r.vid == vid && r.pid == pid) return r.mode;
  }
  // A pair that is not in the table counts as a cable.
  return kModeCable;
}

int DeviceManager::TypeOfLocked(int vid, int pid, const std::u16string& device_code) const {
  // Rows of the pair are checked in order. The first row whose code is shorter than
  // `kDeviceCodeSize` gives `kTypeGeneric` at once; otherwise only an exact code match gives that
  // row's type. For rows with codes A then B and a device reporting B, the A row is passed over
  // and B's type is returned; no match gives 0.
  for (const auto& r : support_) {
    if (r.vid != vid || r.pid != pid) continue;
    if (r.device_code.size() < identity_offset::kDeviceCodeSize) return kTypeGeneric;
    if (r.device_code == device_code) return r.device_type;
  }
  return 0;
}

// A receiver shares its model with a cable entry when some row of the
// receiver's pair and some row of the cable's pair name the same device type.
bool DeviceManager::SharesModelLocked(const Entry& receiver, const EntryList& entries) const {
  // Example: a receiver whose row names type 7 and a cable whose row names type 7 share a model.
  // With no cable entry in the list, the result is false.
  for (const auto& cable : entries) {
    if (cable->mode != kModeCable) continue;
    for (const auto& rr : support_) {
      if (rr.vid != receiver.vid || rr.pid != receiver.pid) continue;
      for (const auto& rc : support_) {
        if (rc.vid == cable->vid && rc.pid == cable->pid && rc.device_type == rr.device_type) {
          return true;
        }
      }
    }
  }
  return false;
}

// --- Scan ------------------------------------------------------------------

void DeviceManager::EnumerateDevice() {
  // Enumeration runs without the lock. The table is locked only briefly for each found interface,
  // and the lock is released before the slow open.
  std::vector<HidDeviceInfo> found = backend_.Enumerate();

  // Step 1: open every supported interface with an accepted usage. The new
  // entries stay private to this call until they are complete.
  EntryList fresh;
  bool has_usb = false;
  bool listened = true;
  std::set<std::string> opened;
  for (const auto& info : found) {
    int mode;
    {
      std::lock_guard lock(mutex_);
      if (!IsSupportedLocked(info.vendor_id, info.product_id)) continue;
      mode = ModeOfLocked(info.vendor_id, info.product_id);
    }
    if (!IsAcceptedUsage(info.usage_page, info.usage)) continue;
    // One interface may list several top-level collections; open it once.
    if (!opened.insert(info.path).second) continue;
    std::unique_ptr<HidHandle> opened_handle = backend_.Open(info.path);
    if (!opened_handle) continue;
    auto handle = std::make_unique<CountedHandle>(std::move(opened_handle), *this);
    // `listened` stays true only if every opened handle accepted a listener. A single refusal
    // makes `input_driven_` false.
    listened = handle->Listen() && listened;
    auto e = std::make_unique<Entry>();
    // A provisional index; the real one is assigned when the entry is published.
    e->index = static_cast<int>(fresh.size());
    e->vid = info.vendor_id;
    e->pid = info.product_id;
    e->path = info.path;
    e->handle = std::move(handle);
    e->release = info.release;
    e->mode = mode;
    e->link_state = kLinkOnline;
    if (mode == kModeCable) has_usb = true;
    fresh.push_back(std::move(e));
  }

  // Step 2: identify the mouse behind each entry. A receiver is left alone
  // while its model is also on the cable (the cable takes the commands).
  for (auto& e : fresh) {
    if (e->mode == kModeReceiver) {
      bool skip;
      {
        std::lock_guard lock(mutex_);
        // `has_usb` is final here, because step 1 has seen every entry.
        skip = has_usb && SharesModelLocked(*e, fresh);
      }
      if (skip) continue;
      e->link_state = kLinkOnline;
    }
    if (e->link_state <= 0) continue;
    IdentityBlock block;
    // An entry that fails identification keeps type 0 and is still published, though it is never
    // selected.
    if (!Identify(block, *e->handle, e.get())) continue;
    e->identity = block;
    e->device_code = block.DeviceCode();
    e->device_type = TypeOf(e->vid, e->pid, e->device_code);
  }

  std::lock_guard lock(mutex_);
  for (auto& e : fresh) {
    // Indexes continue from the entries already present. After `CloseAll` they start at 0.
    e->index = static_cast<int>(entries_.size());
    entries_.push_back(std::move(e));
  }
  input_driven_.store(listened && !entries_.empty());
}

void DeviceManager::CloseAll() {
  EntryList old;
  {
    std::lock_guard lock(mutex_);
    // `ready_` false makes `SendCommand`, `ReadNotification` and `ReleaseOfMode` refuse while the
    // entries go. `cached_` would otherwise point into freed entries.
    ready_.store(false);
    cached_ = nullptr;
    held_.clear();  // their entries go; the scan that follows finds the state anew
    old.swap(entries_);
  }
  input_driven_.store(false);
  // Handles are closed outside the lock: closing may wait on the device.
  old.clear();
  ForgetPendingInput();  // what the closed interfaces held is gone with them
}

void DeviceManager::Rescan() {
  // The stored type is read before closing and selected again after the scan; that selection also
  // clears the cache.
  int stored = StoredDeviceType();
  ClearCachedHandle();
  CloseAll();
  EnumerateDevice();
  // Ready is set only after the new entries are published.
  SetReady(true);
  SetSelectedType(stored);
}

// --- Selection ---------------------------------------------------------------

int DeviceManager::SelectedType() const {
  std::lock_guard lock(mutex_);
  return selected_type_;
}

void DeviceManager::SetSelectedType(int type) {
  std::lock_guard lock(mutex_);
  selected_type_ = type;
  cached_ = nullptr;
}

void DeviceManager::ClearCachedHandle() {
  std::lock_guard lock(mutex_);
  cached_ = nullptr;
}

int DeviceManager::StoredDeviceType() {
  long long v = settings_.ReadInt(kDeviceTypeSetting);
  // A stored value outside the `int` range reads as 0, meaning no selection.
  if (v < INT_MIN || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

bool DeviceManager::StoreDeviceType(int type) {
  return settings_.WriteInt(kDeviceTypeSetting, type);
}

// --- Entries ---------------------------------------------------------------

DeviceEntryInfo DeviceManager::InfoOf(const Entry& e) {
  DeviceEntryInfo i;
  i.index = e.index;
  i.vid = e.vid;
  i.pid = e.pid;
  i.path = e.path;
  i.release = e.release;
  i.device_type = e.device_type;
  i.mode = e.mode;
  i.link_state = e.link_state;
  i.device_code = e.device_code;
  i.identity = e.identity;
  return i;
}

size_t DeviceManager::EntryCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<DeviceEntryInfo> DeviceManager::Entries() const {
  std::lock_guard lock(mutex_);
  std::vector<DeviceEntryInfo> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(InfoOf(*e));
  return out;
}

int DeviceManager::AttachmentOfSelected() const {
  std::lock_guard lock(mutex_);
  if (selected_type_ == 0) return -1;  // unidentified entries are never selected
  for (const auto& e : entries_) {
    // A cable gives 0 and wins over a receiver of the same type, which gives 1.
    if (e->device_type == selected_type_ && e->mode == kModeCable) return 0;
  }
  for (const auto& e : entries_) {
    if (e->device_type == selected_type_ && e->mode == kModeReceiver) return 1;
  }
  return -1;
}

bool DeviceManager::EntriesOfSelected(std::vector<DeviceEntryInfo>& out) const {
  std::lock_guard lock(mutex_);
  out.clear();
  // False only when there are no entries. With `selected_type_` 0, every entry is returned.
  if (entries_.empty()) return false;
  for (const auto& e : entries_) {
    if (selected_type_ == 0 || e->device_type == selected_type_) out.push_back(InfoOf(*e));
  }
  return true;
}

bool DeviceManager::ReceiverEntriesOfSelected(std::vector<DeviceEntryInfo>& out) const {
  std::lock_guard lock(mutex_);
  out.clear();
  if (entries_.empty()) return false;
  for (const auto& e : entries_) {
    if (selected_type_ == 0 ||
        (e->device_type == selected_type_ && e->mode == kModeReceiver)) {
      out.push_back(InfoOf(*e));
    }
  }
  return true;
}

void DeviceManager::SetLinkState(int type, int mode, int state) {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (e->device_type == type && e->mode == mode) e->link_state = state;
  }
}

bool DeviceManager::ReleaseOfMode(int mode, int& release) const {
  // Refused while a rescan is between `CloseAll` and `SetReady`. Otherwise the first entry of the
  // mode gives the release.
  if (!ready_.load()) return false;
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e->mode == mode) {
      release = e->release;
      return true;
    }
  }
  return false;
}

bool DeviceManager::IsTypePresent(int type) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) {
    // Present means identified (non-empty code) and `link_state` above 0.
    return e->device_type == type && !e->device_code.empty() && e->link_state > 0;
  });
}

bool DeviceManager::SelectedReachable() const {
  std::lock_guard lock(mutex_);
  if (selected_type_ == 0) return false;
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) {
    // A cable counts whatever its link state; a receiver counts only when online.
    return e->device_type == selected_type_ && e->handle &&
           (e->mode == kModeCable || e->link_state == kLinkOnline);
  });
}

bool DeviceManager::SelectedIds(int& vid, int& pid) {
  std::lock_guard lock(mutex_);
  Entry* e = SelectedEntryLocked();
  if (!e) return false;
  vid = e->vid;
  pid = e->pid;
  return true;
}

// --- Commands ----------------------------------------------------------------

DeviceManager::Entry* DeviceManager::SelectedEntryLocked() {
  // The cached pointer is returned without a recheck. `SetSelectedType`, `ClearCachedHandle` and
  // `CloseAll` clear it.
  if (cached_) return cached_;
  if (selected_type_ == 0) return nullptr;
  for (auto& e : entries_) {
    if (e->device_type == selected_type_ && e->mode == kModeCable && e->handle) {
      cached_ = e.get();
      return cached_;
    }
  }
  for (auto& e : entries_) {
    if (e->device_type == selected_type_ && e->mode == kModeReceiver && e->handle) {
      // The first receiver of the type decides. When it is offline, the result is null and no
      // later receiver is tried.
      if (e->link_state != kLinkOnline) return nullptr;
      cached_ = e.get();
      return cached_;
    }
  }
  return nullptr;
}

HidHandle* DeviceManager::GetSelectedHandle() {
  std::lock_guard lock(mutex_);
  Entry* e = SelectedEntryLocked();
  return e ? e->handle.get() : nullptr;
}

namespace {

// Reads once into `buffer` (up to `length` bytes). Bytes the report did not
// fill are zeroed, so the buffer holds exactly the report read. Returns the
// delivered count (<= 0 when nothing arrived; the buffer is then untouched).
int ReadReport(HidHandle& handle, uint8_t* buffer, size_t length, int timeout_ms) {
  // Example: with `length` 65 and 20 bytes read, bytes 20 to 64 are zeroed and 20 is returned. A
  // count above `length` is cut to `length`.
  int got = handle.Read(buffer, length, timeout_ms);
  if (got <= 0) return got;
  size_t n = std::min(static_cast<size_t>(got), length);
  std::memset(buffer + n, 0, length - n);
  return static_cast<int>(n);
}

}  // namespace

// Every open handle of a HID node gets every report the mouse sends, so one
// left open (the window's, while rodentctl or another program talks to the
// mouse) holds answers to commands it never sent. They are read away before a
// command is sent, so that its answer is the first completion read; a notice
// among them is kept.
void DeviceManager::DropStaleAnswers(HidHandle& handle, Entry* entry) {
  ReportBytes stale{};
  // At most `kMaxStaleReports` reads, each with a zero timeout, so draining never blocks. Link and
  // DPI notices among them are kept by `Hold`.
  for (int n = 0; n < kMaxStaleReports && ReadReport(handle, stale.data(), stale.size(), 0) > 0; ++n) {
    Hold(stale.data(), stale.size(), entry);
  }
}

bool DeviceManager::SendCommand(CommandReport& report, TransferLength length) {
  if (!ready_.load()) return false;
  Entry* entry;
  {
    std::lock_guard lock(mutex_);
    entry = SelectedEntryLocked();
  }
  if (!entry || !entry->handle) return false;
  HidHandle* handle = entry->handle.get();

  // Sealed before the bytes are copied, so `scratch` holds the finished report.
  report.Seal();
  const size_t n = Bytes(length);
  ReportBytes scratch = report.bytes();
  DropStaleAnswers(*handle, entry);
  // The stale answers are read away only after the report is prepared, just before the write.
  if (handle->Write(scratch.data(), n) <= 0) return false;

  bool done = false;
  // The loop ends at a completion, after `kAnswerAttempts` reads, or at a stop.
  for (int attempt = 0; attempt < kAnswerAttempts && !done && !StopRaised(); ++attempt) {
    int got = ReadReport(*handle, scratch.data(), n, kAnswerTimeoutMs);
    done = IsCompletion(scratch.data(), got);
    // Every non-empty read goes to `Hold`, the completion included. `Hold` keeps only link and DPI
    // notices.
    if (got > 0) Hold(scratch.data(), n, entry);
  }
  // The caller gets the last report read. When no read delivered anything, the bytes are the ones
  // sent.
  std::copy_n(scratch.begin(), n, report.bytes().begin());
  return done;
}

bool DeviceManager::QueryIdentityOnce(IdentityBlock& block, HidHandle& handle, Entry* entry) {
  constexpr size_t n = Bytes(TransferLength::kShort);
  block.bytes.fill(0);
  block.bytes[report_offset::kReportId] = 0x00;
  block.bytes[report_offset::kCommand] = command::kIdentity;
  DropStaleAnswers(handle, entry);
  if (handle.Write(block.bytes.data(), n) <= 0) return false;
  for (int attempt = 0; attempt < kAnswerAttempts && !StopRaised(); ++attempt) {
    int got = ReadReport(handle, block.bytes.data(), n, kAnswerTimeoutMs);
    // Unlike `SendCommand`, the completion itself is not offered to `Hold`.
    if (IsCompletion(block.bytes.data(), got)) return true;
    if (got > 0) Hold(block.bytes.data(), n, entry);
  }
  return false;
}

bool DeviceManager::Identify(IdentityBlock& block, HidHandle& handle, Entry* entry) {
  if (QueryIdentityOnce(block, handle, entry)) return true;
  // The pause before the retry ends early when the worker is asked to stop.
  for (int left = kIdentityRetryPauseMs; left > 0; left -= kStopCheckMs) {
    if (StopRaised()) return false;
    clock_.SleepMs(left < kStopCheckMs ? left : kStopCheckMs);
  }
  if (StopRaised()) return false;
  return QueryIdentityOnce(block, handle, entry);
}

bool DeviceManager::QueryIdentity(IdentityBlock& block, HidHandle* handle) {
  // Given a handle, the mouse is asked live. Without one, the identity stored for the selected
  // entry at its last identification is copied.
  if (handle) {
    Entry* entry = nullptr;
    {
      std::lock_guard lock(mutex_);
      for (auto& e : entries_) {
        if (e->handle.get() == handle) entry = e.get();
      }
    }
    return QueryIdentityOnce(block, *handle, entry);
  }
  std::lock_guard lock(mutex_);
  Entry* e = SelectedEntryLocked();
  if (!e) return false;
  block = e->identity;
  return true;
}

// --- Unsolicited reports -------------------------------------------------------

bool DeviceManager::ReadNotification(ReportBytes& buffer, int& type) {
  if (!ready_.load()) return false;
  type = SelectedType();
  // When a selected handle exists, only it is read, with `kNotifyTimeoutMs`. Otherwise each
  // receiver is read in turn.
  if (HidHandle* handle = GetSelectedHandle()) {
    return ReadReport(*handle, buffer.data(), buffer.size(), kNotifyTimeoutMs) > 0;
  }

  std::vector<Entry*> receivers;
  {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
      if (e->mode == kModeReceiver && e->handle) receivers.push_back(e.get());
    }
  }
  for (Entry* e : receivers) {
    ReportBytes local{};
    if (ReadReport(*e->handle, local.data(), Bytes(TransferLength::kShort), kReceiverTimeoutMs) <= 0) {
      continue;
    }
    ApplyReceiverReport(*e, local, type);
    buffer = local;
    return false;
  }
  return false;
}

void DeviceManager::ApplyReceiverReport(Entry& e, const ReportBytes& local, int& type) {
  {
    std::lock_guard lock(mutex_);
    type = e.device_type;
  }
  // Only link notices change state. Any other kind just reports the entry's type.
  if (local[notify_offset::kKind] != command::kNotifyLink) return;
  // A value of 1 means linked; any other value marks the entry offline.
  const bool linked = local[notify_offset::kLinkOrStages] == 1;
  if (linked) {
    {
      std::lock_guard lock(mutex_);
      e.link_state = kLinkOnline;
    }
    IdentityBlock block;
    // Identification does I/O, so it runs without the lock. The results are stored under it
    // afterwards.
    if (Identify(block, *e.handle, &e)) {
      std::u16string code = block.DeviceCode();
      std::lock_guard lock(mutex_);
      e.identity = block;
      e.device_code = code;
      e.device_type = TypeOfLocked(e.vid, e.pid, code);
      type = e.device_type;  // the report belongs to the mouse just identified
    }
  } else {
    std::lock_guard lock(mutex_);
    e.link_state = kLinkOffline;
  }
  int entry_type, entry_mode, entry_link;
  {
    std::lock_guard lock(mutex_);
    entry_type = e.device_type;
    entry_mode = e.mode;
    entry_link = e.link_state;
  }
  // Applies the state to every entry of the same type and mode, not only this one.
  SetLinkState(entry_type, entry_mode, entry_link);
}

bool DeviceManager::ReadOtherReceivers(ReportBytes& buffer, int& type) {
  if (!ready_.load()) return false;
  std::vector<Entry*> receivers;
  {
    std::lock_guard lock(mutex_);
    Entry* selected = SelectedEntryLocked();
    for (auto& e : entries_) {
      // The selected entry is skipped, since `ReadNotification` reads it.
      if (e->mode == kModeReceiver && e->handle && e.get() != selected) receivers.push_back(e.get());
    }
  }
  for (Entry* e : receivers) {
    ReportBytes local{};
    // A zero timeout makes this a quick look that never waits.
    if (ReadReport(*e->handle, local.data(), Bytes(TransferLength::kShort), 0) <= 0) continue;
    ApplyReceiverReport(*e, local, type);
    buffer = local;
    return true;
  }
  return false;
}

void DeviceManager::Hold(const uint8_t* report, size_t length, Entry* entry) {
  if (!entry) return;
  const uint8_t kind = report[notify_offset::kKind];
  // Reports of any other kind, such as command answers, are dropped. A null entry holds nothing.
  if (kind != command::kNotifyLink && kind != command::kNotifyDpi) return;
  HeldNotice h;
  h.entry = entry;
  std::copy_n(report, std::min(length, h.bytes.size()), h.bytes.begin());
  std::lock_guard lock(mutex_);
  held_.push_back(h);
}

size_t DeviceManager::HeldNoticeCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

bool DeviceManager::TakeHeldNotice(ReportBytes& buffer, int& type, bool& selected) {
  HeldNotice h;
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) return false;
    h = held_.front();
    held_.erase(held_.begin());
    // A notice from the selected entry reports the selected type, whatever that entry's own type
    // is.
    selected = h.entry == SelectedEntryLocked();
    type = selected ? selected_type_ : h.entry->device_type;
  }
  // A receiver other than the selected interface tells of its own mouse.
  if (!selected && h.entry->mode == kModeReceiver) ApplyReceiverReport(*h.entry, h.bytes, type);
  buffer = h.bytes;
  return true;
}

void DeviceManager::PollReceivers() {
  std::vector<Entry*> receivers;
  {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
      if (e->device_type == selected_type_ && e->mode == kModeReceiver && e->handle) {
        receivers.push_back(e.get());
      }
    }
  }
  for (Entry* e : receivers) {
    ReportBytes local{};
    if (ReadReport(*e->handle, local.data(), Bytes(TransferLength::kShort), kReceiverTimeoutMs) <= 0) {
      continue;
    }
    if (local[notify_offset::kKind] != command::kNotifyLink) continue;
    // An unlinked receiver found by this poll gets `kLinkOfflinePolled` rather than
    // `kLinkOffline`.
    int state = local[notify_offset::kLinkOrStages] == 1 ? kLinkOnline : kLinkOfflinePolled;
    int entry_type, entry_mode;
    {
      std::lock_guard lock(mutex_);
      e->link_state = state;
      entry_type = e->device_type;
      entry_mode = e->mode;
    }
    SetLinkState(entry_type, entry_mode, state);
  }
}

// --- Firmware upgrade interface ---------------------------------------------

HidHandle* DeviceManager::OpenFirmwareInterface(int vid, int pid) {
  // Any earlier firmware handle is closed first. The first matching collection that opens is kept;
  // null means none opened.
  firmware_.reset();
  for (const auto& info : backend_.Enumerate()) {
    if (info.vendor_id != vid || info.product_id != pid) continue;
    if (!IsFirmwareUsage(info.usage_page, info.usage)) continue;
    firmware_ = backend_.Open(info.path);
    if (firmware_) break;
  }
  return firmware_.get();
}

void DeviceManager::CloseFirmwareInterface() { firmware_.reset(); }

bool DeviceManager::FirmwareTransfer(UpgradeReport& report) {
  if (!firmware_) return false;
  // A first write that succeeds is enough. Otherwise the write is retried after 3 ms and a reply
  // is read 5 ms later with a 1000 ms timeout; both must deliver.
  if (firmware_->Write(report.data(), report.size()) > 0) return true;
  clock_.SleepMs(3);
  int again = firmware_->Write(report.data(), report.size());
  clock_.SleepMs(5);
  int got = ReadReport(*firmware_, report.data(), report.size(), 1000);
  // A report that never reached the boot loader is not a success, whatever the
  // read brings.
  return again > 0 && got > 0;
}

}  // namespace rodent
