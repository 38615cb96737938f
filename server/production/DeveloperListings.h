#pragma once

#include <QJsonArray>

class Store;

// What the developer page lists of the production: read from the store, apart from the queue's
// own work of ordering and estimating.
namespace DeveloperListings {

// The works in the queue, in the order they will be made: work_id, user_id, frames, state,
// enqueued_at.
QJsonArray queuedWorks(Store &store);
// The latest works of everyone: work_id, user_id, status, video_url, created_at.
QJsonArray recentWorks(Store &store, int limit);

} // namespace DeveloperListings
