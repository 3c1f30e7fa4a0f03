#pragma once
// DeviceManager: the opened HID interfaces of supported mice and receivers, the
// supported-device table, the selected device type and the interface that
// receives commands for it.
//
// Threads: the scan, every command and the notification reads run on the device
// worker thread. The entry list, the support table, the selected type and the
// cached selection are guarded by one mutex that is held only while they are
// read or replaced, never across device I/O; so UI-thread readers
// (IsTypePresent, ReleaseOfMode, AttachmentOfSelected, EntriesOfSelected ...)
// see either the old or the new list, never a half-built one. Entries and their
// handles are destroyed only by the worker (CloseAll, EnumerateDevice), which
// is why the worker may use a handle after the lock is released.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "protocol/command_report.h"
#include "platform/app_settings.h"
#include "platform/hid_backend.h"

namespace rodent {

// Connection modes.
inline constexpr int kModeCable = 0;
inline constexpr int kModeReceiver = 1;
// Link states.
inline constexpr int kLinkOffline = 0;
inline constexpr int kLinkOnline = 1;
inline constexpr int kLinkOfflinePolled = 2;  // offline as found by the receiver re-poll
// The type written at start-up and given to a model row without a full device code.
inline constexpr int kTypeGeneric = 101;
// The settings value that remembers the selected type.
inline constexpr char kDeviceTypeSetting[] = "DeviceType";

// Top-level collections that mark the vendor interface of a mouse or receiver.
bool IsAcceptedUsage(uint16_t usage_page, uint16_t usage);
// The boot-loader interface (firmware upgrade).
bool IsFirmwareUsage(uint16_t usage_page, uint16_t usage);

struct SupportRow {
  int vid = 0;
  int pid = 0;
  std::u16string name;  // always empty
  int device_type = 0;
  int mode = kModeCable;
  std::u16string device_code;  // 4 characters, or shorter / empty
};

// A copy of one entry's fields (without its handle), for readers.
struct DeviceEntryInfo {
  int index = 0;
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string path;
  int release = 0;
  int device_type = 0;
  int mode = kModeCable;
  int link_state = kLinkOnline;
  std::u16string device_code;
  IdentityBlock identity;
};

class DeviceManager {
 public:
  DeviceManager(HidBackend& backend, Clock& clock, AppSettings& settings);
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // --- Support table -------------------------------------------------------
  void AddSupportRow(int vid, int pid, const std::u16string& name, int device_type, int mode,
                     const std::u16string& device_code);
  void ClearSupportTable();
  std::vector<SupportRow> SupportTable() const;
  bool IsSupported(int vid, int pid) const;
  // Connection mode of the first row with this pair; 0 when none.
  int ModeOf(int vid, int pid) const;
  // First row of the pair decides: a code shorter than 4 characters gives 101,
  // an exactly equal code (case-sensitive) gives the row's type; otherwise 0.
  int TypeOf(int vid, int pid, const std::u16string& device_code) const;

  // --- Scan ----------------------------------------------------------------
  // Opens every supported interface with an accepted usage, identifies the
  // mice behind them and appends the entries. Does not set ready.
  void EnumerateDevice();
  // Clears ready, closes every handle and destroys every entry.
  void CloseAll();
  bool IsReady() const { return ready_.load(); }
  void SetReady(bool ready) { ready_.store(ready); }
  // The device-layer part of a rescan: clear the cached selection, CloseAll,
  // EnumerateDevice, ready; the selected type becomes the stored "DeviceType".
  void Rescan();

  // --- Selection -----------------------------------------------------------
  int SelectedType() const;
  // Sets the selected type and clears the cached selection.
  void SetSelectedType(int type);
  void ClearCachedHandle();
  // The stored "DeviceType" (0 when absent or unreadable) and its writing.
  int StoredDeviceType();
  bool StoreDeviceType(int type);

  // --- Entries -------------------------------------------------------------
  size_t EntryCount() const;
  // All entries in scan order.
  std::vector<DeviceEntryInfo> Entries() const;
  // 0: an entry of the selected type is on the cable; 1: one is behind a
  // receiver; -1: neither (also with no entries).
  int AttachmentOfSelected() const;
  // False when there are no entries; with selected type 0 all entries, else
  // those of the selected type.
  bool EntriesOfSelected(std::vector<DeviceEntryInfo>& out) const;
  // As above, but with a type selected only its receiver entries.
  bool ReceiverEntriesOfSelected(std::vector<DeviceEntryInfo>& out) const;
  void SetLinkState(int type, int mode, int state);
  // Release number of the first entry with that mode; false when not ready or none.
  bool ReleaseOfMode(int mode, int& release) const;
  // Some entry of this type has a device code and a link state above 0.
  bool IsTypePresent(int type) const;
  // The selected type is on its cable, or behind a receiver whose mouse is linked.
  bool SelectedReachable() const;
  // Vendor and product id of the selected interface.
  bool SelectedIds(int& vid, int& pid);

  // --- Commands (worker thread) -------------------------------------------
  // The interface that receives commands for the selected type: the first cable
  // entry of that type, else the first receiver entry of that type when its
  // mouse is linked. Cached until the next rescan or type change.
  HidHandle* GetSelectedHandle();
  // Seals the checksum, writes `length` bytes and reads up to 50 answers of 30 ms
  // until one has status 0. On return the report holds the last report read (the
  // answer on success, the request when nothing was read). False without I/O
  // when not ready or nothing is selected; false at once when the write fails.
  bool SendCommand(CommandReport& report, TransferLength length);
  // With a handle: command 0x10 on it (block holds the answer). With null: a copy
  // of the selected entry's cached identity; false (block untouched) when none.
  bool QueryIdentity(IdentityBlock& block, HidHandle* handle);

  // --- Unsolicited reports (worker thread) --------------------------------
  // One read of up to 65 bytes (100 ms) on the selected interface, true when it
  // delivered. Without a selected interface, each receiver entry is read for up
  // to 33 bytes (10 ms); the first that delivers decides: a link report updates
  // its link state (and identifies the mouse when it linked), the report is
  // copied into `buffer` and the result is false. `type` is the type the report
  // belongs to.
  bool ReadNotification(ReportBytes& buffer, int& type);
  // Re-reads the link state of the selected type's receivers (10 ms each).
  void PollReceivers();
  // One read without waiting on each receiver that is not the selected
  // interface (another model's, or the cable model's own): so a mouse that
  // links behind any receiver is seen whichever model is selected. The first
  // that delivers decides, as in the receiver scan of ReadNotification; true
  // when one delivered.
  bool ReadOtherReceivers(ReportBytes& buffer, int& type);
  // Unsolicited reports (0xC0, 0xC2) that a command's answer loop read while
  // it waited for its answer are held, in order, instead of being lost. Takes
  // the oldest: a link report has updated its entry's link state (and
  // identified the mouse when it linked) as in the receiver scan; `type` is
  // the type it belongs to and `selected` whether it came from the selected
  // interface. False when none is held. A rescan drops what is held.
  bool TakeHeldNotice(ReportBytes& buffer, int& type, bool& selected);
  size_t HeldNoticeCount() const;

  // --- Waiting for input (worker thread, `wake` from any thread) ---------
  // `wake` is called whenever an opened interface receives an input report,
  // from whatever thread the back end delivers it on (null: none). When every
  // interface of the last scan can tell this, InputDriven() is true and the
  // worker sleeps until a report arrives instead of polling; InputPending()
  // says whether a report arrived that no read has taken yet.
  void SetInputWake(std::function<void()> wake);
  bool InputDriven() const { return input_driven_.load(); }
  bool InputPending() const { return arrived_.load() > taken_.load(); }
  // Counts every report that arrived as taken (a read pass found nothing: the
  // report went to an interface that is not read, or was dropped).
  void ForgetPendingInput() { taken_.store(arrived_.load()); }

  // --- Firmware upgrade interface -----------------------------------------
  // Opens the first interface with this pair and usage page 0xFFEF / usage 0 and
  // keeps it as the firmware handle (replacing an older one); null when none opens.
  HidHandle* OpenFirmwareInterface(int vid, int pid);
  // The HID back end the manager enumerates (the firmware upgrade opens the
  // upgrade interface through it).
  HidBackend& backend() const { return backend_; }
  HidHandle* FirmwareHandle() const { return firmware_.get(); }
  void CloseFirmwareInterface();
  // Writes one 64-byte upgrade report. When the write fails: wait 3 ms, write it
  // again, wait 5 ms, and read one 64-byte report (1000 ms) into `report`;
  // success then needs both the second write and the read.
  bool FirmwareTransfer(UpgradeReport& report);

  // The stop flag of the worker that uses this manager (null: none). Once it
  // is raised, a command or identity query that waits for its answer gives up
  // before its next read, so that a stopping worker leaves within one read
  // window (30 ms) instead of the full answer wait (1.5 s). Any thread.
  void SetStopFlag(const std::atomic<bool>* flag) { stop_flag_.store(flag); }
  // Clears the flag only when it is still `flag`.
  void ClearStopFlag(const std::atomic<bool>* flag) { stop_flag_.compare_exchange_strong(flag, nullptr); }

  static constexpr int kAnswerAttempts = 50;
  static constexpr int kAnswerTimeoutMs = 30;
  static constexpr int kIdentityRetryPauseMs = 500;
  static constexpr int kStopCheckMs = 10;  // pauses look at the stop flag this often
  static constexpr int kNotifyTimeoutMs = 100;
  static constexpr int kReceiverTimeoutMs = 10;

 private:
  struct Entry;
  class CountedHandle;
  using EntryList = std::vector<std::unique_ptr<Entry>>;

  void InputArrived();

  // Identity query on a handle, once (no retry). Notices read meanwhile are
  // held for `entry` (null: dropped).
  bool QueryIdentityOnce(IdentityBlock& block, HidHandle& handle, Entry* entry);
  // Identity with one retry after 500 ms.
  bool Identify(IdentityBlock& block, HidHandle& handle, Entry* entry);
  // A report read from receiver `e` outside a command: a link report sets its
  // link state (and identifies the mouse when it linked). `type` becomes the
  // entry's type.
  void ApplyReceiverReport(Entry& e, const ReportBytes& report, int& type);
  void Hold(const uint8_t* report, size_t length, Entry* entry);
  // Reads away what waits on `handle` before a command (answers to another
  // program's commands); notices among them are held for `entry`.
  static constexpr int kMaxStaleReports = 256;
  void DropStaleAnswers(HidHandle& handle, Entry* entry);
  int TypeOfLocked(int vid, int pid, const std::u16string& device_code) const;
  bool IsSupportedLocked(int vid, int pid) const;
  int ModeOfLocked(int vid, int pid) const;
  bool SharesModelLocked(const Entry& receiver, const EntryList& entries) const;
  Entry* SelectedEntryLocked();
  static DeviceEntryInfo InfoOf(const Entry& e);
  bool StopRaised() const {
    const std::atomic<bool>* flag = stop_flag_.load();
    return flag && flag->load();
  }

  HidBackend& backend_;
  Clock& clock_;
  AppSettings& settings_;

  mutable std::mutex mutex_;  // guards everything below except ready_ and firmware_
  std::atomic<bool> ready_{false};
  std::atomic<const std::atomic<bool>*> stop_flag_{nullptr};
  EntryList entries_;
  struct HeldNotice {
    ReportBytes bytes{};
    Entry* entry = nullptr;
  };
  std::vector<HeldNotice> held_;  // notices read inside answer loops, oldest first
  std::vector<SupportRow> support_;
  int selected_type_ = 0;
  Entry* cached_ = nullptr;

  std::unique_ptr<HidHandle> firmware_;  // worker thread only

  std::mutex wake_mutex_;  // guards wake_; held while it runs
  std::function<void()> wake_;
  std::atomic<bool> input_driven_{false};
  std::atomic<uint64_t> arrived_{0};  // input reports heard on the scanned interfaces
  std::atomic<uint64_t> taken_{0};    // reports read from them
};

}  // namespace rodent
