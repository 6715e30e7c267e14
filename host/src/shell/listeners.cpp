/*
 * Keeps subscriptions in a map from id to window label and event name. Ids count up from 1. The
 * lookups scan every entry, so they cost time linear in the number of subscriptions.
 */
#include "shell/listeners.h"

#include <set>

namespace shell {

uint64_t Listeners::add(std::string_view window, std::string_view event) {
  uint64_t id = next_id_++;
  entries_.emplace(id, Entry{std::string(window), std::string(event)});
  return id;
}

bool Listeners::remove(std::string_view window, uint64_t id) {
  auto it = entries_.find(id);
  // An id that belongs to another window fails, so one window cannot remove another window's
  // subscription.
  if (it == entries_.end() || it->second.window != window) return false;
  entries_.erase(it);
  return true;
}

void Listeners::remove_window(std::string_view window) {
  std::erase_if(entries_, [&](const auto& item) { return item.second.window == window; });
}

bool Listeners::listening(std::string_view window, std::string_view event) const {
  for (const auto& [id, entry] : entries_) {
    if (entry.window == window && entry.event == event) return true;
  }
  return false;
}

std::vector<std::string> Listeners::windows_for(std::string_view event) const {
  // The set removes duplicates and sorts the labels: entries (main,tick), (main,tick) and
  // (aux,tick) give ["aux","main"].
  std::set<std::string> labels;
  for (const auto& [id, entry] : entries_) {
    if (entry.event == event) labels.insert(entry.window);
  }
  return {labels.begin(), labels.end()};
}

}  // namespace shell
