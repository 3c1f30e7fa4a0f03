#pragma once
// Every visible text is fetched by number from the current language. The shell
// installs the language table; tests install their own source.
//
// A text number has its own type, TextId, so that it is never taken for a
// control id or any other number; the ones the code names are in `text::`.
#include <string>

namespace rodent {

enum class TextId : int { kNone = 0 };

// The text `offset` numbers after `first`, for runs of like texts.
constexpr TextId TextAt(TextId first, int offset) { return static_cast<TextId>(static_cast<int>(first) + offset); }

namespace text {
inline constexpr TextId kCaption{1};
inline constexpr TextId kWebsiteLink{2};
inline constexpr TextId kWebsite{3};
inline constexpr TextId kClose{5};
inline constexpr TextId kMinimize{6};
inline constexpr TextId kMaximize{7};
inline constexpr TextId kSet{11};
inline constexpr TextId kExit{12};
inline constexpr TextId kDeviceVersion{15};
inline constexpr TextId kFirmwareVersion{16};
inline constexpr TextId kVersion{17};
inline constexpr TextId kMessageOk{20};
inline constexpr TextId kYes{23};
inline constexpr TextId kNo{25};
inline constexpr TextId kImport{26};
inline constexpr TextId kExport{27};
inline constexpr TextId kCopy{31};
inline constexpr TextId kOk{38};
inline constexpr TextId kNoDevice{50};
inline constexpr TextId kCable{51};
inline constexpr TextId kReceiver{52};
inline constexpr TextId kNoDeviceCheck{53};  // what to check with no mouse: 53..55
inline constexpr TextId kDeviceMissing{56};
inline constexpr TextId kDeviceMissingTitle{57};
inline constexpr TextId kLookingForMice{60};  // the home page while the start-up scan runs
inline constexpr TextId kProfile{61};
inline constexpr TextId kTabHome{71};  // tab captions 71..76
inline constexpr TextId kPrevious{85};
inline constexpr TextId kNext{86};
inline constexpr TextId kRestoreAllButtons{102};
inline constexpr TextId kButton{103};
inline constexpr TextId kClosePanel{104};
inline constexpr TextId kMouseButtons{105};
inline constexpr TextId kMultimedia{116};
inline constexpr TextId kKeyboard{125};
inline constexpr TextId kShortcuts{126};
inline constexpr TextId kDisable{139};
inline constexpr TextId kDpi{140};
inline constexpr TextId kDpiLoop{142};
inline constexpr TextId kSpecial{150};
inline constexpr TextId kMacro{160};
inline constexpr TextId kPressAKey{162};
inline constexpr TextId kFire{182};
inline constexpr TextId kCloseKeys{183};
inline constexpr TextId kStagesHeading{251};
inline constexpr TextId kStagesHelp{252};
inline constexpr TextId kStagesReset{253};
inline constexpr TextId kRateHeading{255};
inline constexpr TextId kRateHelp{256};
inline constexpr TextId kRateReset{257};
inline constexpr TextId kStagesResetAsk{258};
inline constexpr TextId kStageCount{260};
inline constexpr TextId kLighting{265};
inline constexpr TextId kLightMode{266};
inline constexpr TextId kLightReset{267};
inline constexpr TextId kBrightness{268};
inline constexpr TextId kSpeed{269};
inline constexpr TextId kPresetColours{270};
inline constexpr TextId kColourSlots{272};
inline constexpr TextId kLightResetAsk{275};
inline constexpr TextId kLightResetTitle{276};
inline constexpr TextId kBrightnessValue{278};  // "%s: 50%" in the value text
inline constexpr TextId kSpeedValue{279};       // "%s: 2"
inline constexpr TextId kLightModeFirst{280};  // the six modes 280..285
inline constexpr TextId kNewMacro{352};
inline constexpr TextId kDeleteMacro{353};
inline constexpr TextId kDeleteMacroAsk{354};
inline constexpr TextId kRecordLimitReached{355};
inline constexpr TextId kMoveUp{356};
inline constexpr TextId kMoveDown{357};
inline constexpr TextId kRecord{358};
inline constexpr TextId kStopRecord{359};
inline constexpr TextId kMoveTop{360};
inline constexpr TextId kMoveBottom{361};
inline constexpr TextId kDeleteEvent{362};
inline constexpr TextId kClearEvents{363};
inline constexpr TextId kInsertEvent{364};
inline constexpr TextId kApplyEvent{365};
inline constexpr TextId kPlayModeFirst{366};  // play mode radios 366, 367, 369
inline constexpr TextId kMacroTooLong{368};
inline constexpr TextId kDelayModeFirst{370};  // delay mode radios 370..372
inline constexpr TextId kPlayModeLabel{373};
inline constexpr TextId kDelayModeLabel{374};
inline constexpr TextId kEditEventLabel{375};
inline constexpr TextId kMacroInUse{376};
inline constexpr TextId kMacroImportFailed{377};
inline constexpr TextId kMacroExportFailed{378};
inline constexpr TextId kMacroTooLongTitle{386};
inline constexpr TextId kLiftOffHeading{501};
inline constexpr TextId kSelectMacroFirst{387};
inline constexpr TextId kInsertKeyPress{397};
inline constexpr TextId kInsertDelay{398};
inline constexpr TextId kImportMacros{410};
inline constexpr TextId kExportAllMacros{411};
inline constexpr TextId kInsertLeftClick{415};  // 415..417: left, middle, right click
inline constexpr TextId kLiftOffHelp{502};
inline constexpr TextId kSensorHeading{513};
inline constexpr TextId kSensorOptionFirst{515};  // three options 515..517
inline constexpr TextId kResponseTime{525};
inline constexpr TextId kPowerHeading{530};
inline constexpr TextId kLightSleep{531};
inline constexpr TextId kWakeByMove{533};
inline constexpr TextId kLightOffMoving{534};
inline constexpr TextId kPointerSettingsText{535};
inline constexpr TextId kPointerSettings{536};
inline constexpr TextId kMinutes{537};
inline constexpr TextId kPointerSettingsNone{538};
inline constexpr TextId kPointerSettingsFailed{539};
inline constexpr TextId kFirmware{551};
inline constexpr TextId kReceiverFirmware{552};
inline constexpr TextId kFactorySettings{558};
inline constexpr TextId kNoUpdateService{560};
inline constexpr TextId kFirmwareNotSigned{561};
inline constexpr TextId kUpdateNotSigned{562};
inline constexpr TextId kFactoryResetAsk{570};
inline constexpr TextId kFactoryResetTitle{571};
inline constexpr TextId kFirmwareUpdate{578};
inline constexpr TextId kNoNewVersion{580};
inline constexpr TextId kSoftwareUpdate{581};
inline constexpr TextId kNewVersion{582};
inline constexpr TextId kInstallNow{583};
inline constexpr TextId kCheckFailed{584};
inline constexpr TextId kDownloadNow{585};
inline constexpr TextId kDownloadFailed{586};
inline constexpr TextId kDownloadCancelled{587};
inline constexpr TextId kCancel{588};
inline constexpr TextId kDownloadedTo{589};
inline constexpr TextId kDownloading{590};
inline constexpr TextId kPreparing{591};
inline constexpr TextId kWriting{592};
inline constexpr TextId kUpgradeDone{593};
inline constexpr TextId kUpgradeFailed{594};
inline constexpr TextId kMayBeInBootLoader{595};
inline constexpr TextId kUpgradeWarning{596};
inline constexpr TextId kBootLoaderRetry{597};
inline constexpr TextId kPackageUnusable{598};
inline constexpr TextId kMouseRefused{599};
inline constexpr TextId kLanguage{600};
inline constexpr TextId kAutorun{604};
inline constexpr TextId kAutorunMinimized{605};
inline constexpr TextId kHideOnClose{608};
inline constexpr TextId kExitOnClose{609};
inline constexpr TextId kRestoreFactory{611};
inline constexpr TextId kCheckUpdate{612};
inline constexpr TextId kFeedback{615};
inline constexpr TextId kQuestions{616};
inline constexpr TextId kNoTrayNote{617};
inline constexpr TextId kBack{618};
inline constexpr TextId kSaving{630};
inline constexpr TextId kProfileImportRefused{650};
inline constexpr TextId kProfileValuesSkipped{651};
inline constexpr TextId kProfileExportFailed{652};
inline constexpr TextId kProfileSwitched{901};
inline constexpr TextId kProfileNotice{902};
inline constexpr TextId kChangesKept{903};     // a change the mouse did not take is kept
inline constexpr TextId kChangesNotSent{904};  // added to the device title while changes wait
// What screen readers hear: an item's place ("3 of 6") and a DPI stage.
inline constexpr TextId kItemPosition{930};
inline constexpr TextId kDpiStageItem{931};
inline constexpr TextId kDpiStageItemActive{932};
inline constexpr TextId kMacroValuesSkipped{933};     // the macros came in, without the values refused
inline constexpr TextId kUpgradeFromCtl{934};         // the device page while rodentctl upgrades
inline constexpr TextId kUpgradeFromCtlRefused{935};  // the window's own upgrade meanwhile
inline constexpr TextId kClearEventsAsk{960};
inline constexpr TextId kFirstValue{961};   // the two-value panel's fields
inline constexpr TextId kSecondValue{962};
inline constexpr TextId kEmulated{963};     // the mark of the emulated mice
inline constexpr TextId kTryEmulated{964};  // the home page without a mouse
// Following programs without a tray, and quitting.
inline constexpr TextId kKeepFollowing{970};
inline constexpr TextId kQuitRodent{971};
inline constexpr TextId kBackgroundNote{972};    // the settings page, no tray, following kept
inline constexpr TextId kBackgroundNotice{973};  // told once, the first time the window goes
// Rodent's GNOME Shell extension on the settings page.
inline constexpr TextId kExtensionEnabled{974};
inline constexpr TextId kExtensionDisabled{975};
inline constexpr TextId kExtensionMissing{976};
inline constexpr TextId kExtensionFailed{977};
inline constexpr TextId kExtensionAbout{978};
inline constexpr TextId kEnableExtension{979};
inline constexpr TextId kExtensionNotEnabled{980};
}  // namespace text

class TextSource {
 public:
  virtual ~TextSource() = default;
  // The text of number `id` in the current language; empty when missing.
  virtual std::u16string Text(int id) = 0;
  // The current language's id (LCID, 1033 English); 0 when not known.
  virtual int LanguageId() { return 0; }
};

// Installs the process-wide source (not owned; null removes it).
void SetTextSource(TextSource* source);
// The text of `id`, or empty when no source is installed.
std::u16string LanText(TextId id);
// The installed source's language id; 0 when none is installed.
int CurrentLanguageId();

}  // namespace rodent
