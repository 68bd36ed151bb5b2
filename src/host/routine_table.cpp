#include "host/routine_table.h"

namespace kv::table_detail {
namespace {

int32_t HandOver(ComponentCallBlock* block, ComponentInstance instance) {
  return static_cast<int32_t>(HostDelegateComponentCall(block, instance));
}

}  // namespace

int32_t AnswerCanDo(const DispatchRangeTable& table, void* storage, int16_t selector) {
  if (table.implements(selector)) return 1;
  const ComponentInstance delegate = table.canDoAsksDelegate ? table.delegate(storage) : ComponentInstance();
  return delegate ? ComponentCanDo(delegate, selector) : 0;
}

int32_t Dispatch(const DispatchRangeTable& table, ComponentCallBlock* block, void* storage,
                 ComponentRoutine canDo) {
  const int16_t selector = block->selector;
  if (table.overrider && selector != ComponentOpen.selector && selector != ComponentClose.selector) {
    if (const ComponentInstance overrider = table.overrider(storage)) return HandOver(block, overrider);
  }

  const DispatchEntry entry = table.lookUp(selector);
  if (entry.kind == DispatchEntry::Kind::Routine) return entry.run(storage, block);
  if (entry.kind == DispatchEntry::Kind::CanDo)
    return CallComponentFunctionWithStorage(storage, block, canDo);
  if (entry.kind == DispatchEntry::Kind::PassOn && table.delegate)
    return HandOver(block, table.delegate(storage));
  return static_cast<int32_t>(Status::BadSelector);
}

}  // namespace kv::table_detail
