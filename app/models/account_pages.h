#pragma once
// The account server's paged lists: "<path>?current=<n>&pageSize=100[&<more>]" asked page after page until a
// page comes back short or empty, the pages reach the total that the first of them announced, a page adds no
// entry not seen before, or the pull holds kMostEntries entries (the list is then cut).
#include <QString>
#include <QUrl>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/http_service.h"
#include "models/account_answer.h"

namespace engine {
class Engine;
}

namespace account_pages {

inline constexpr long long kPageSize = 100;
// The most entries one pull keeps of a list, whatever the server announces.
inline constexpr size_t kMostEntries = 100000;

using QueryItems = std::vector<std::pair<QString, QString>>;

// What a page gave: the total it announced (none without "total"), the entries of its "data" and how many of
// them were not seen before in this pull.
struct PageRead {
  std::optional<long long> total;
  size_t entries = 0;
  size_t added = 0;
};

// How a fetch ended: with the whole list, or cut at kMostEntries.
enum class Fetched { whole, cut };

// The entries of one pull by key: one seen again keeps its first place and takes the later data.
template <typename T, typename Key>
class KeyedEntries {
 public:
  KeyedEntries(std::vector<T>& list, std::function<Key(const T&)> key) : list_(list), key_(std::move(key)) {
    for (size_t i = 0; i < list_.size(); ++i) place_.emplace(key_(list_[i]), i);
  }
  // True when the entry is new.
  bool put(T item) {
    auto [at, added] = place_.emplace(key_(item), list_.size());
    if (added) {
      list_.push_back(std::move(item));
    } else {
      list_[at->second] = std::move(item);
    }
    return added;
  }

 private:
  std::vector<T>& list_;
  std::function<Key(const T&)> key_;
  std::unordered_map<Key, size_t> place_;
};

// The base's scheme, host, port and path with "current", "pageSize" and the further items, each encoded.
QUrl pageUrl(const QUrl& base, long long page, const QueryItems& more = {});

// Whether the page after this one is asked for, with the total kept so far (0: none yet).
bool asksNextPage(long long page, long long total, size_t entries);

// One page of a list: the body decoded as an object (a text longer than any record reads refused while it is
// parsed), its "error" thrown, a status other than 200 thrown, its
// "total" read (an integer), then each element of its "data" handed to take, which tells whether it was new.
// Throws account_answer::RequestFailed.
PageRead readListPage(const http_service::Response& response, const std::function<bool(const account_answer::Json&)>& take);

// Sends the pages in turn; read takes each answer in (and throws to end the fetch with a failure).
QCoro::Task<Fetched> fetchPages(engine::Engine& window, QUrl base, QueryItems more,
                                std::function<QCoro::Task<http_service::Response>(QUrl)> send,
                                std::function<PageRead(const http_service::Response&)> read);

// The text key of the line that tells the user a list was cut (its text names kMostEntries).
inline constexpr const char* kCutTextKey = "list_cut_tip";

}  // namespace account_pages
