/*
 * Walks a converter's settings array, in which each stage holds a list of parameters, and turns
 * the parameters that pass a filter into list rows for a dialog. A choice travels as an index into
 * the parameter's available values, both when a row is made and when a value is written back.
 */
#include "settings/audio/codec_parameters.h"

#include "settings/audio/audio_settings.h"

namespace kv {
namespace {

constexpr std::string_view kCoveredKeys[] = {"Channel Configuration", "Sample Rate", "Priming Method"};

bool IsParameterHidden(FoundationObject parameter, ParameterFilter filter) {
  const int32_t hint = NumberIn(ObjectFor(parameter, kParameterHintKey)).value_or(0);
  // Each test can hide the parameter on its own. A missing hint reads as 0 and hides nothing.
  return (!filter.showsCovered && Contains(kCoveredKeys, StringIn(ObjectFor(parameter, kParameterKeyKey)))) ||
         (!filter.showsHidden && (hint & kParameterIsHidden)) ||
         (!filter.showsAdvanced && (hint & kParameterIsAdvanced));
}

}  // namespace

std::vector<CodecParameter> VisibleParameters(FoundationObject settings, ParameterFilter filter) {
  std::vector<CodecParameter> visible;
  for (FoundationObject stage : ObjectsIn(settings)) {
    for (FoundationObject parameter : ObjectsIn(ObjectFor(stage, kStageParametersKey))) {
      if (!IsParameterHidden(parameter, filter)) visible.push_back({stage, parameter});
    }
  }
  return visible;
}

FormRow RowOfParameter(FoundationObject parameter) {
  FormRow row{.kind = FormRow::Kind::List,
              .label = StringIn(ObjectFor(parameter, kSettingNameKey)),
              .unit = StringIn(ObjectFor(parameter, kParameterUnitKey))};
  const std::vector<FoundationObject> limited = ObjectsIn(ObjectFor(parameter, kParameterLimitedKey));
  for (FoundationObject value : ObjectsIn(ObjectFor(parameter, kParameterAvailableKey))) {
    const std::optional<int32_t> number = NumberIn(value);
    // No limited values means no limit. Values outside the limit turn grey instead of being left
    // out, because removing them would shift the positions that the stored index counts.
    const bool selectable = limited.empty() || std::ranges::any_of(limited, [&](FoundationObject other) {
                              return HostAreObjectsEqual(value, other);
                            });
    row.choices.push_back({number ? std::to_string(*number) : StringIn(value),
                           selectable ? FormChoice::Kind::Selectable : FormChoice::Kind::Grey});
  }
  const int32_t current = NumberIn(ObjectFor(parameter, kParameterCurrentKey)).value_or(-1);
  // An index that is missing or past the end leaves the row's selection at its default.
  if (current >= 0 && current < std::ssize(row.choices)) row.selected = current;
  return row;
}

Status SetSettingsParameterValue(FoundationObject parameter, int32_t index) {
  // Without a current value there is nothing to replace: the call succeeds and adds no key.
  if (!ObjectFor(parameter, kParameterCurrentKey)) return Status::Ok;
  return SetObjectFor(parameter, kParameterCurrentKey, NewNumberObject(index));
}

}  // namespace kv
