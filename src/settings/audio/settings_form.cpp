/*
 * Turns the current audio settings into rows for a dialog and turns what the user does with a row
 * back into a change of those settings. The rows are built afresh for each query and each action,
 * so no copy of them can go stale. An action finds its row by id and passes the matching change
 * through ChangeSettings. Listeners on the shown properties call onChange, which lets the view ask
 * for the rows again. The form has to be prepared before it is shown, and its destructor takes the
 * listeners away.
 */
#include "settings/audio/settings_form.h"

#include <array>
#include <charconv>
#include <cmath>

#include "host/events.h"
#include "host/system.h"
#include "settings/audio/choice_lists.h"
#include "settings/audio/codec_parameters.h"
#include "settings/audio/control_ids.h"

namespace kv {
namespace {

using Change = std::function<Status(AudioSettings&)>;

// Adding and removing listeners both walk this one list, so an entry added here is cleaned up too.
// A property that affects a row but is missing here would change without onChange being called.
constexpr FourCC kShownProperties[] = {kAudioAllowedFormats,   kAudioHasOptions,     kAudioAvailableRates,
                                       kAudioUsableRates,      kAudioAvailableSizes, kAudioUsableSizes,
                                       kAudioAvailableLayouts, kAudioUsableLayouts,  kAudioLinearRestriction,
                                       kAudioOutputFormat,     kAudioCodecSettings};

// A row, with the change that each of its choices makes. A check box has one.
struct Control {
  // The size of changes before the push is the index of the new choice. Choices and changes must
  // grow together, because choose() uses one index for both. If several choices are added as
  // selected, the last one wins.
  void add(std::string text, bool selectable, bool selected, Change change) {
    if (selected) row.selected = static_cast<int>(changes.size());
    row.choices.push_back(
        {std::move(text), selectable ? FormChoice::Kind::Selectable : FormChoice::Kind::Grey});
    changes.push_back(std::move(change));
  }

  // The empty change only keeps the two vectors aligned. It is not run, since choose() applies
  // changes of Selectable choices alone.
  void addSeparator() {
    row.choices.push_back({"-", FormChoice::Kind::Separator});
    changes.emplace_back();
  }

  FormRow row;
  std::vector<Change> changes;
};

Control List(int id, std::string label = {}, std::string unit = {}) {
  return {{FormRow::Kind::List, id, std::move(label), std::move(unit)}};
}

Control Heading(std::string_view name) {
  return {{.label = AudioText(AudioString::Heading, name)}};
}

Control CheckBox(int id, bool checked, bool enabled, Change toggle) {
  return {{.kind = FormRow::Kind::CheckBox, .id = id, .checked = checked, .enabled = enabled},
          {std::move(toggle)}};
}

// A name that can't be had becomes "?", so one failed lookup doesn't cost the whole form its rows.
std::string TextOr(const Result<std::string>& text) {
  return text ? *text : "?";
}

std::string FormatRateKilohertz(double rate) {
  std::array<char, 32> text{};
  // to_chars writes no terminator. The array starts zeroed and the last byte is kept out of the
  // range, so the text ends in a zero. 44100 gives "44.100".
  std::to_chars(text.data(), &text.back(), rate / 1000, std::chars_format::fixed, 3);
  return text.data();
}

// To a thousandth of a hertz, which rids "22.05" of the error of its binary fraction.
std::optional<double> ParseRateText(std::string_view text) {
  // from_chars doesn't skip blanks itself. For text of blanks alone the search gives npos, which
  // min cuts to the size, and the empty rest then fails to parse.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  double kilohertz = 0;
  // Only the error code is checked, so text after the number is ignored: "44.1 kHz" reads as 44.1.
  if (std::from_chars(text.data(), text.data() + text.size(), kilohertz).ec != std::errc())
    return std::nullopt;
  // Kilohertz times 1e6 is thousandths of a hertz: "22.05" rounds to 22050000 and comes out as
  // 22050 Hz.
  return std::round(kilohertz * 1e6) / 1e3;
}

// A row that sets the output's format makes it the client's, which no longer follows the input. The rows
// for the layout alone, the codec's parameters and the advanced ones leave it free.
template <class SetFormat>
Change ChoosingOutput(SetFormat set) {
  // Captures by value, as the change runs long after the function that made it has returned. The
  // flag is set first, so the wrapped setter already sees a chosen output.
  return [=](AudioSettings& settings) {
    settings.output.chosen = true;
    return set(settings);
  };
}

// A rate of 0 asks for the automatic one: both the first entry of the rate list and its label
// typed as text come here with 0.
Change ToRate(double rate) {
  return ChoosingOutput([=](AudioSettings& settings) {
    AudioStreamFormat format = settings.output.format;
    format.sampleRate = rate;
    return SetOutputFormat(settings, format);
  });
}

Change ToggleFlags(uint32_t flags, uint32_t thenSet = 0) {
  return ChoosingOutput([=](AudioSettings& settings) {
    AudioStreamFormat format = settings.wantedOutput();
    // The flags are flipped first and thenSet is added after. For the float box, signed integer
    // becomes float plus signed, and float becomes signed integer. Without thenSet, switching
    // float off would leave unsigned samples.
    format.formatFlags = (format.formatFlags ^ flags) | thenSet;
    // A flipped flag can make other fields of the format out of date, so the host completes it
    // before it is set.
    KV_TRY(HostCompleteStreamFormat(&format));
    return SetOutputFormat(settings, format);
  });
}

Control FormatList(const AudioSettings& now) {
  Control list = List(KV_FORMAT_LIST);
  for (FourCC code : now.formats) {
    list.add(TextOr(GetFormatName(code)), true, code == now.output.format.format,
             ChoosingOutput([=](AudioSettings& settings) { return SetOutputFormatCode(settings, code); }));
    // Linear sound stands apart from the codecs, even from none.
    if (code == kLinearPcmFormat && code == now.formats.front()) list.addSeparator();
  }
  return list;
}

// A layout of roles or of a bitmap is given the tag that the host works out for it, as the channels list
// shows it. That is no change of the layout, so nobody is told of it.
void TagOutputLayout(AudioSettings& settings) {
  Bytes& layout = settings.output.layout;
  const std::optional<uint32_t> tag = ValueIn<uint32_t>(layout);
  // An absent tag equals neither constant and leaves here too, so the store below only touches a
  // layout that yielded a tag. If the host has no tag to offer, the layout stays as it was.
  if (tag != kDescribedLayoutTag && tag != kBitmapLayoutTag) return;
  if (const Result<uint32_t> named = FormatProperty<uint32_t>(kLayoutTag, layout))
    StoreLittle<uint32_t>(layout.data(), *named);
}

std::string NameOfEntry(const AudioSettings& settings, uint32_t tag) {
  return TextOr(FormatPropertyText(kLayoutName, LayoutOfEntry(settings, tag)));
}

// An entry goes by its name, as the usable ones are told to clients: one that shares its name with a usable
// entry can be chosen too, and of two named like the output's layout the first is shown.
Control ChannelsList(const AudioSettings& now) {
  const std::string current = TextOr(FormatPropertyText(kLayoutName, now.output.layout));
  std::vector<std::string> usableNames;
  usableNames.reserve(now.layouts.usable.size());
  for (uint32_t tag : now.layouts.usable) usableNames.push_back(NameOfEntry(now, tag));
  Control list = List(KV_CHANNELS_LIST);
  bool afterUnnamed = false;
  bool shown = false;
  for (uint32_t tag : now.layouts.available) {
    if (tag == kDiscreteLayoutTag) continue;
    const bool isUnnamed = tag == kSourceLayoutTag || IsDiscreteTag(tag);
    // exchange hands back the previous entry's state while storing this one's, and must stand left
    // of && to run for each entry. For unnamed, unnamed, named, named it gives one separator,
    // before the third.
    if (std::exchange(afterUnnamed, isUnnamed) && !isUnnamed) list.addSeparator();
    const Bytes layout = LayoutOfEntry(now, tag);
    const std::string name = NameOfEntry(now, tag);
    const bool isCurrent = !shown && name == current;
    shown |= isCurrent;
    list.add(name, Contains(usableNames, name), isCurrent,
             [=](AudioSettings& settings) { return SetOutputChannels(settings, layout); });
  }
  return list;
}

Control RateList(const AudioSettings& now) {
  const double current = now.wantedOutput().sampleRate;
  Control list = List(KV_RATE_LIST);
  list.add(AudioText(AudioString::AutomaticRate), true, now.automaticRate, ToRate(0));
  list.addSeparator();
  // True only if the loop below can mark the current rate as a normal, usable choice. Otherwise a
  // rate that was set by hand gets an entry of its own, selected, ahead of the standard ones.
  // Those then start at index 4 instead of 2.
  const bool isStandard = Contains(kStandardRates, current) && IsRateIn(now.rates.usable, current);
  if (!now.automaticRate && !isStandard) {
    list.add(FormatRateKilohertz(current), true, true, ToRate(current));
    list.addSeparator();
  }
  for (double rate : kStandardRates) {
    // Rates that aren't available are left out, while available ones that can't be used now stay
    // visible in grey.
    if (!IsRateIn(now.rates.available, rate)) continue;
    list.add(FormatRateKilohertz(rate), IsRateIn(now.rates.usable, rate), isStandard && rate == current,
             ToRate(rate));
  }
  return list;
}

// Expects a linear output, which controls() checks before calling. The flags and sample size read
// here describe plain samples.
void AddLinearControls(const AudioSettings& now, std::vector<Control>& controls) {
  const uint32_t bits = now.output.format.bitsPerChannel;
  Control sizes = List(KV_SIZE_LIST, AudioText(AudioString::SampleSize), AudioText(AudioString::Bits));
  for (uint32_t size : now.sizes.available) {
    sizes.add(std::to_string(size), Contains(now.sizes.usable, size), size == bits,
              ChoosingOutput([=](AudioSettings& settings) { return SetOutputSampleSize(settings, size); }));
  }
  controls.push_back(std::move(sizes));

  const uint32_t flags = now.output.format.formatFlags;
  // A bit set in the mask is a flag that the restriction fixes. Inverted, it says which flags the
  // user may still change, and the boxes below are enabled by it.
  const uint32_t free = ~now.linearRestriction.mask;
  const bool isFloat = flags & kPcmIsFloat;
  controls.push_back(CheckBox(KV_LITTLE_ENDIAN_BOX, !(flags & kPcmIsBigEndian), free & kPcmIsBigEndian,
                              ToggleFlags(kPcmIsBigEndian)));
  // Completing a format takes the sign flag from floats again.
  controls.push_back(CheckBox(KV_FLOAT_BOX, isFloat, (free & kPcmIsFloat) && bits == 32,
                              ToggleFlags(kPcmIsFloat, kPcmIsSignedInteger)));
  // Only 8-bit integers can switch sign here. The box shows the opposite of the signed flag, so
  // flipping that flag on signed 8-bit sound checks it.
  controls.push_back(CheckBox(KV_UNSIGNED_BOX, !isFloat && !(flags & kPcmIsSignedInteger),
                              (free & kPcmIsSignedInteger) && !isFloat && bits == 8,
                              ToggleFlags(kPcmIsSignedInteger)));
}

// Remembers the parameter's position, not the parameter, because the settings array is fetched
// again from the converter when the change runs. The filter must therefore be the one the rows
// were listed with. If fewer parameters are visible by then, the position is refused.
Change ToParameterValue(ParameterFilter filter, size_t parameter, int32_t value) {
  return [=](AudioSettings& settings) {
    KV_TRY_ASSIGN(const OwnedObject array, ConverterSettings(settings.output.converter()));
    const std::vector<CodecParameter> parameters = VisibleParameters(array, filter);
    if (parameter >= parameters.size()) return Status::BadParameter;
    KV_TRY(SetSettingsParameterValue(parameters[parameter].parameter, value));
    return SetCodecSettings(settings, array);
  };
}

void AddParameterControls(const AudioSettings& now, ParameterFilter filter, std::vector<Control>& controls) {
  const Result<OwnedObject> made = ConverterSettings(now.output.converter());
  const FoundationObject array = made ? made->get() : nullptr;
  // Counts the visible parameters with and without the advanced ones. Equal counts mean that the
  // box would reveal nothing, so it is disabled.
  const auto countWith = [&](bool advanced) {
    return VisibleParameters(array, {advanced, filter.showsHidden, filter.showsCovered}).size();
  };
  controls.push_back(CheckBox(KV_ADVANCED_BOX, now.showsAdvanced, countWith(true) != countWith(false),
                              [](AudioSettings& settings) {
                                settings.showsAdvanced = !settings.showsAdvanced;
                                return Status::Ok;
                              }));

  // filter is this function's own copy. It has to be completed before the changes below capture
  // it, or their positions would refer to another list.
  filter.showsAdvanced = now.showsAdvanced;
  const std::vector<CodecParameter> parameters = VisibleParameters(array, filter);
  for (size_t i = 0; i < parameters.size(); ++i) {
    const auto [stage, parameter] = parameters[i];
    // Starts a heading wherever the stage differs from the one before, so parameters of one stage
    // share a heading only while they are adjacent.
    if (i == 0 || stage != parameters[i - 1].stage)
      controls.push_back(Heading(StringIn(ObjectFor(stage, kSettingNameKey))));
    Control list{RowOfParameter(parameter)};
    // Ids count up from the first parameter list, so the range above that constant has to stay
    // free of other controls.
    list.row.id = KV_FIRST_PARAMETER_LIST + static_cast<int>(i);
    list.row.label = AudioText(AudioString::ParameterLabel, list.row.label);
    // The row arrives with its choices but without changes. One is added per choice, and the index
    // of the choice is the value to set.
    for (int32_t value = 0; value < std::ssize(list.row.choices); ++value)
      list.changes.push_back(ToParameterValue(filter, i, value));
    controls.push_back(std::move(list));
  }
}

// Registers its own address as listener context, so it must stay in place while registered. The
// deleted copy constructor also rules out moving.
class AudioSettingsForm final : public Form {
 public:
  explicit AudioSettingsForm(StdAudioGlobals& globals) : globals_(globals) {}
  AudioSettingsForm(const AudioSettingsForm&) = delete;
  // Goes through the whole list even if prepare() stopped halfway, and ignores the failures of
  // listeners that were not added.
  ~AudioSettingsForm() {
    for (FourCC id : kShownProperties)
      Ignore(globals_.listeners.remove(kStdAudioClass, id, SettingsPropertyListener, this));
  }

  Status prepare() {
    // Done before the listeners are added, so the form isn't notified of its own preparation.
    KV_TRY(ChangeSettings(globals_, DescribeFittedOutputLayout));
    for (FourCC id : kShownProperties) {
      KV_TRY_ASSIGN(const auto info, DescribeAudioProperty(globals_.settings, kStdAudioClass, id));
      KV_TRY(globals_.listeners.add(info, SettingsPropertyListener, this));
    }
    return Status::Ok;
  }

  std::vector<FormRow> rows() override {
    std::vector<FormRow> rows;
    // If anything fails midway, the rows gathered so far are dropped: the view gets a complete
    // form or an empty one.
    const Status status = Guarded([&] {
      TagOutputLayout(globals_.settings);
      for (Control& control : controls()) rows.push_back(std::move(control.row));
      return Status::Ok;
    });
    if (status != Status::Ok) rows.clear();
    return rows;
  }

  void choose(int id, int index) override {
    use(id, [&](const Control& list) {
      const auto& [row, changes] = list;
      if (index == row.selected) return Status::Ok;
      // A separator or grey entry is passed over in the direction of travel. With 0 selected and a
      // separator at 1, moving to 1 applies 2; from 2, moving to 1 applies 0. Running off either
      // end changes nothing and isn't an error.
      for (const int step = index > row.selected ? 1 : -1; index >= 0 && index < std::ssize(row.choices);
           index += step) {
        if (row.choices[index].kind == FormChoice::Kind::Selectable) return apply(changes[index]);
      }
      return Status::Ok;
    });
  }

  void click(int id) override {
    use(id, [&](const Control& control) {
      // Has to come before the check box case, because the button's row carries no changes to take
      // the first of.
      if (id == KV_OPTIONS_BUTTON) return StdAudioRunCodecOptions(globals_);
      return control.row.kind == FormRow::Kind::CheckBox && control.row.enabled
                 ? apply(control.changes.front())
                 : Status::Ok;
    });
  }

  void type(int id, const std::string& text) override {
    use(id, [&](const Control& list) {
      if (id != KV_RATE_LIST) return Status::BadParameter;
      // The text that is shown may be a rounded rate.
      if (text == list.row.choices[list.row.selected].text) return Status::Ok;
      if (text == AudioText(AudioString::AutomaticRate)) return apply(ToRate(0));
      const std::optional<double> rate = ParseRateText(text);
      // Text without a number and a rate outside the usable ones both end as WrongFormat, which
      // use() turns into a beep. "48" is tried as 48000.
      return rate && IsRateIn(globals_.settings.rates.usable, *rate) ? apply(ToRate(*rate))
                                                                     : Status::WrongFormat;
    });
  }

 private:
  static void SettingsPropertyListener(ComponentInstance, FourCC, FourCC, RefCon context) {
    const auto& form = *static_cast<AudioSettingsForm*>(context);
    if (form.onChange) form.onChange();
  }

  std::vector<Control> controls() const {
    const AudioSettings& now = globals_.settings;
    std::vector<Control> all{FormatList(now), ChannelsList(now), RateList(now)};
    AddParameterControls(now, filter_, all);
    if (HasOptionsDialog(now)) {
      all.push_back(Heading(TextOr(GetFormatName(now.output.format.format))));
      all.push_back({{FormRow::Kind::Button, KV_OPTIONS_BUTTON}});
    }
    if (now.isLinear()) AddLinearControls(now, all);
    return all;
  }

  template <class Action>
  void use(int id, Action action) {
    const Status status = Guarded([&] {
      // The temporary list lives until the loop ends, so the action's control stays valid even
      // while its change alters the settings.
      for (const Control& control : controls()) {
        if (control.row.id == id) return action(control);
      }
      return Status::BadParameter;
    });
    if (status != Status::Ok) HostBeep(1);
  }

  Status apply(const Change& change) { return ChangeSettings(globals_, change); }

  StdAudioGlobals& globals_;
  // The two preferences are read once per form. showsAdvanced is filled in from the settings each
  // time the rows are built.
  ParameterFilter filter_{.showsHidden = PreferenceFlag("StdAudioShowHiddenSettings", false),
                          .showsCovered = PreferenceFlag("StdAudioDontFilterSettings", false)};
};

}  // namespace

Status RunAudioSettingsDialog(StdAudioGlobals& globals) {
  AudioSettingsForm form(globals);
  // A failed preparation is reported as a cancel, after a beep, so the caller undoes whatever was
  // already changed.
  if (form.prepare() != Status::Ok) {
    HostBeep(1);
    return Status::UserCancelled;
  }
  return ShowAudioSettingsForm(form, FromWord<WindowRef>(globals.settings.sheet[2]));
}

}  // namespace kv
