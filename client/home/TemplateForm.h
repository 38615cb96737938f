#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// The form of one writing template: its fields from /api/layout/detail, what the user typed
// and chose, the choice overlay's place, and "生成", which builds the request of the article
// page. Free-text fields are "text", choice fields "select"; other kinds show nothing.
class TemplateForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap layout READ layout WRITE setLayout NOTIFY layoutChanged)
    // The page names its template by its id as decimal text; the record is taken from
    // AppModel's template catalogue.
    Q_PROPERTY(QString layoutId READ layoutId WRITE setLayoutId NOTIFY layoutChanged)
    Q_PROPERTY(QString title READ title NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList fields READ fields NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(QStringList selections READ selections NOTIFY selectionsChanged)

public:
    static constexpr int titleRowHeight = 40;
    static constexpr int textFieldHeight = 263;
    static constexpr int choiceFieldHeight = 92;
    static constexpr int optionsBoxHeight = 170;
    static inline const QString emptyFirstFieldText = QStringLiteral("文本输入不能为空");

    explicit TemplateForm(QObject *parent = nullptr);

    QVariantMap layout() const { return m_layout; }
    void setLayout(const QVariantMap &layout);
    QString layoutId() const;
    void setLayoutId(const QString &id);
    QString title() const;
    QVariantList fields() const { return m_fields; }
    QStringList texts() const { return m_texts; }
    QStringList selections() const { return m_selections; }

    // Asks for the template's fields, with the loading indicator.
    Q_INVOKABLE void load();
    // Takes the fields of a detail reply's data (also for tests and tools).
    void setDetail(const QVariantMap &data);

    Q_INVOKABLE void setText(int index, const QString &text);
    // Appends the clipboard's text, kept within the field's limit; returns the new text.
    Q_INVOKABLE QString paste(int index);
    Q_INVOKABLE void clear(int index);
    // A tap on a choice field: its options open, or close when they were open.
    Q_INVOKABLE void toggleOptions(int index);
    // A tap on one of the open options: the field that opened them takes it.
    Q_INVOKABLE void choose(const QString &option);
    Q_INVOKABLE void closeOptions();

    // "生成": false (and the message) when the first field has no typed text; otherwise the
    // request of the article page is emitted.
    Q_INVOKABLE bool generate();

    // Where the open options start: below the fields before the one that opened them.
    Q_INVOKABLE qreal optionsTop(qreal topInset, qreal scrollOffset) const;
    static qreal optionsTopFor(
        const QVariantList &fields, const QVariant &formId, qreal topInset, qreal scrollOffset);
    Q_INVOKABLE static qreal optionsHeight(qreal windowHeight, qreal top);
    Q_INVOKABLE static QStringList optionsOf(const QVariantMap &spec);
    // `text` cut to `maxLength` UTF-16 units, never between the halves of a surrogate pair;
    // no limit when `maxLength` is 0 or less.
    Q_INVOKABLE static QString limited(const QString &text, int maxLength);
    Q_INVOKABLE static int maxLengthOf(const QVariantMap &spec);

signals:
    void layoutChanged();
    void fieldsChanged();
    void textsChanged();
    void selectionsChanged();
    // The article page's request: [key, value] pairs in the order they are sent.
    void generateRequested(const QVariantList &request);

private:
    int indexOfOpenOptions() const;

    QVariantMap m_layout;
    QVariantList m_fields;
    QStringList m_texts;
    QStringList m_selections;
};
