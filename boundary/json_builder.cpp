/*
 * Assembles values with a stack of unfinished containers. Opening pushes an entry; closing pops it
 * and passes the finished value to add, which stores it in the enclosing container or, when the
 * stack is empty, as the root.
 */
#include "boundary/json_builder.h"

#include <utility>

namespace boundary {

bool JsonBuilder::on_key(std::string_view key) {
  open_.back().key = copy_of(key);
  return true;
}

bool JsonBuilder::add(JsonValue value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return true;
  }
  OpenJsonContainer& container = open_.back();
  if (container.is_object) {
    container.members.push(JsonMember{std::move(container.key), std::move(value)});
  } else {
    container.items.push(std::move(value));
  }
  return true;
}

bool JsonBuilder::open(bool is_object) {
  OpenJsonContainer container;
  container.is_object = is_object;
  open_.push(std::move(container));
  return true;
}

bool JsonBuilder::close() {
  // Popped before add runs, so that the finished value goes into its parent.
  OpenJsonContainer container = std::move(open_.back());
  open_.truncate(open_.size() - 1);
  if (container.is_object) return add(JsonValue::object(JsonObject::from_text_order(std::move(container.members))));
  return add(JsonValue::array(std::move(container.items)));
}

}  // namespace boundary
