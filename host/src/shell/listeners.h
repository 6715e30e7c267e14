#pragma once
// Which window's page listens to which event. The handlers themselves live in the page; the shell keeps
// the subscriptions so that it sends an event only to pages that asked for it. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class Listeners {
 public:
  // A new subscription of the window's page to the event; its id is never reused.
  uint64_t add(std::string_view window, std::string_view event);
  // Removes the window's subscription with this id; false when there was none.
  bool remove(std::string_view window, uint64_t id);
  // Drops every subscription of the window (its page went away or reloaded).
  void remove_window(std::string_view window);
  bool listening(std::string_view window, std::string_view event) const;
  // The windows with at least one subscription to the event, each once, in label order.
  std::vector<std::string> windows_for(std::string_view event) const;

 private:
  struct Entry {
    std::string window;
    std::string event;
  };
  std::map<uint64_t, Entry> entries_;
  uint64_t next_id_ = 1;
};

}  // namespace shell
