#pragma once

#include <QVariantMap>

// The works requests of the service, each ending its loading indicator whatever happens; a
// reply with another code than success changes nothing and shows nothing.
namespace WorksRequests {

// POST /api/video/works {limit: 300}: AppModel.works becomes the reply's list.
void fetchWorks();
// POST /api/video/worksDelete {work_id as text}; on success the list is fetched again.
void deleteWork(const QVariantMap &work);
// POST /api/video/worksDetailList {work_id as received}: AppModel.workFrames becomes the list,
// unless another work's storyboard is open by the time the reply comes (AppModel.framesWorkId).
void fetchFrames(const QVariantMap &work, bool withLoading = true);
// POST /api/video/setWorksDetailRepaint {detail_id, repaint_id, set_type "1" or "2"}; on
// success the reply's message is shown and the frames are fetched again for `work`, without
// the loading indicator, which would replace the message at once. A reply that comes after
// another work's storyboard has opened changes nothing.
void setFrameDeleted(const QVariantMap &work, const QVariantMap &frame, bool deleted);

} // namespace WorksRequests
