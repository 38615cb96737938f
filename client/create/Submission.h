#pragma once

#include "JsonFields.h"
#include "ScriptSegmentModel.h"

#include <QObject>
#include <QVariantMap>

class CreationSelection;

// Step three: refresh the user, apply the phone-binding rule, send the work. One run at a
// time; a second start() while one is under way is ignored.
class Submission : public QObject
{
    Q_OBJECT

public:
    explicit Submission(QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }

    // The work as the service takes it, keys in their documented order.
    static JsonFields body(const QList<ScriptSegment> &segments, const CreationSelection &selection);
    // The segments as one JSON text: an array of {text, is_sensitive, description}.
    static QString textsJson(const QList<ScriptSegment> &segments);
    // Whether the stored user record (JSON text) must bind a phone before submitting.

    void start(const QList<ScriptSegment> &segments);

signals:
    void submitted(const QVariantMap &data);
    void bindingRequired();
    // The run is over, whatever its outcome.
    void finished();

private:
    void submitWork(const QList<ScriptSegment> &segments);
    void finish();

    bool m_busy = false;
};
