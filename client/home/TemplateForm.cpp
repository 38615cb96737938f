/*
 * Holds one writing template's form: the layout record from AppModel's catalogue, the field specs
 * fetched from the service, and two lists parallel to them, typed texts and chosen options, index
 * i belonging to field i. load() fetches the specs, and setDetail rebuilds all three lists
 * together. The options box is shared through AppModel's optionsSpec and showFormOptions, and
 * choose() writes into the field whose form_id matches that spec. generate() checks the first text
 * and emits an ordered [key, value] request.
 */
#include "TemplateForm.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppModel.h"
#include "Envelope.h"
#include "HomeLogging.h"
#include "HomeScreen.h"
#include "Toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

QString typeOf(const QVariantMap &spec)
{
    return JsonRecords::text(spec, QStringLiteral("form_type"));
}

} // namespace

TemplateForm::TemplateForm(QObject *parent)
    : QObject(parent)
{ }

void TemplateForm::setLayout(const QVariantMap &layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    emit layoutChanged();
}

QString TemplateForm::layoutId() const
{
    return Envelope::idText(m_layout.value(QStringLiteral("layout_id")));
}

void TemplateForm::setLayoutId(const QString &id)
{
    setLayout(HomeScreen::templateWithId(AppModel::instance()->templateCatalogue(), id));
}

QString TemplateForm::title() const
{
    return JsonRecords::text(m_layout, QStringLiteral("layout_title"));
}

void TemplateForm::load()
{
    Toast::instance()->showLoading();
    // No context object: the indicator goes when the reply comes, even after the page closed.
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::LayoutDetail),
        {{QStringLiteral("layout_id"), layoutId()}}, nullptr,
        [self = QPointer(this)](const ApiResult &result) {
            // The indicator goes with every reply, while the fields are set only if the form still
            // exists.
            Toast::instance()->dismissLoading();
            if (!result.isSuccess()) {
                Toast::instance()->showError(result.message());
                return;
            }
            if (self && Envelope::hasCode(result.data()))
                self->setDetail(Envelope::dataMap(result.data()));
        });
}

void TemplateForm::setDetail(const QVariantMap &data)
{
    // All three lists are rebuilt together so that they stay the same length.
    m_fields.clear();
    m_texts.clear();
    m_selections.clear();
    for (const QVariant &entry : data.value(QStringLiteral("layout_form")).toList()) {
        // Non-map entries are skipped, so field indices count map entries only.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap spec = entry.toMap();
        m_fields << spec;
        m_texts << QString();
        // A choice field starts at its default the moment it is shown, which is at once.
        m_selections << (typeOf(spec) == QLatin1String("select")
                ? JsonRecords::text(spec, QStringLiteral("form_default_value"))
                : QString());
    }
    emit fieldsChanged();
    emit textsChanged();
    emit selectionsChanged();
}

void TemplateForm::setText(int index, const QString &text)
{
    // An out-of-range index or an unchanged text does nothing, not even a log line.
    if (index < 0 || index >= m_texts.size() || m_texts.at(index) == text)
        return;
    qCDebug(lcHome).noquote() << "输入改变时" << logExcerpt(text);
    m_texts[index] = text;
    emit textsChanged();
}

QString TemplateForm::paste(int index)
{
    if (index < 0 || index >= m_texts.size())
        return {};
    const QString clip = QGuiApplication::clipboard()->text();
    // The clipboard is appended and the whole is cut to the field's limit: with form_max_len 5,
    // "abc" plus "defg" gives "abcde". An empty clipboard changes nothing.
    if (!clip.isEmpty())
        setText(index, limited(m_texts.at(index) + clip, maxLengthOf(m_fields.at(index).toMap())));
    qCDebug(lcHome).noquote() << "复制的内容是：" + logExcerpt(clip);
    // The field's current text is returned whether or not it changed.
    return m_texts.at(index);
}

void TemplateForm::clear(int index)
{
    qCDebug(lcHome) << "清空";
    setText(index, QString());
}

void TemplateForm::toggleOptions(int index)
{
    if (index < 0 || index >= m_fields.size())
        return;
    AppModel *model = AppModel::instance();
    // The spec is replaced on every tap, so tapping another field while the box is open closes it
    // with that field's spec.
    model->setOptionsSpec(m_fields.at(index).toMap());
    model->setShowFormOptions(!model->showFormOptions());
}

int TemplateForm::indexOfOpenOptions() const
{
    // Both ids pass through Envelope::idText, so they are compared in the same text form.
    const QVariant formId = AppModel::instance()->optionsSpec().value(QStringLiteral("form_id"));
    for (int i = 0; i < m_fields.size(); ++i) {
        if (Envelope::idText(m_fields.at(i).toMap().value(QStringLiteral("form_id")))
            == Envelope::idText(formId))
            return i;
    }
    return -1;
}

void TemplateForm::choose(const QString &option)
{
    const int index = indexOfOpenOptions();
    // With no matching field only the box is closed; choosing the current option also just closes
    // it.
    if (index >= 0 && m_selections.at(index) != option) {
        m_selections[index] = option;
        emit selectionsChanged();
    }
    closeOptions();
}

void TemplateForm::closeOptions()
{
    AppModel::instance()->setShowFormOptions(false);
}

bool TemplateForm::generate()
{
    // What a template without fields should do is nobody's guess: it cannot write anything.
    if (m_texts.isEmpty() || m_texts.constFirst().isEmpty()) {
        // The first field must hold text; a template without fields fails the same check.
        Toast::instance()->showMessage(emptyFirstFieldText);
        return false;
    }
    // title and layout_id lead the request; text and select fields follow in order, other types
    // left out.
    QVariantList request{QVariantList{QStringLiteral("title"), title()},
        QVariantList{QStringLiteral("layout_id"), layoutId()}};
    for (int i = 0; i < m_fields.size(); ++i) {
        const QVariantMap spec = m_fields.at(i).toMap();
        const QString name = JsonRecords::text(spec, QStringLiteral("form_name"));
        if (typeOf(spec) == QLatin1String("text"))
            request << QVariant(QVariantList{name, m_texts.at(i)});
        else if (typeOf(spec) == QLatin1String("select"))
            request << QVariant(QVariantList{name, m_selections.at(i)});
    }
    emit generateRequested(request);
    return true;
}

qreal TemplateForm::optionsTop(qreal topInset, qreal scrollOffset) const
{
    return optionsTopFor(m_fields, AppModel::instance()->optionsSpec().value(QStringLiteral("form_id")),
        topInset, scrollOffset);
}

qreal TemplateForm::optionsTopFor(
    const QVariantList &fields, const QVariant &formId, qreal topInset, qreal scrollOffset)
{
    int texts = 0;
    int choices = 0;
    for (const QVariant &field : fields) {
        const QVariantMap spec = field.toMap();
        const QString type = typeOf(spec);
        // A select is counted before the match test, so the open choice counts itself, while text
        // fields count only above it. Fields text, select A, text, select B, with B open, give
        // texts 2 and choices 2. If no field matches, every field is counted.
        if (type == QLatin1String("select"))
            ++choices;
        if (Envelope::idText(spec.value(QStringLiteral("form_id"))) == Envelope::idText(formId))
            break;
        if (type == QLatin1String("text"))
            ++texts;
    }
    return 51 + topInset + textFieldHeight * texts + choiceFieldHeight * choices - scrollOffset + 32;
}

qreal TemplateForm::optionsHeight(qreal windowHeight, qreal top)
{
    // The box takes its full height when it fits between top and 20 above the window's bottom,
    // else just that room.
    const qreal room = windowHeight - top - 20;
    return room <= optionsBoxHeight ? room : optionsBoxHeight;
}

QStringList TemplateForm::optionsOf(const QVariantMap &spec)
{
    QStringList options;
    const QVariant value = spec.value(QStringLiteral("form_options"));
    // Sent as JSON text; a list as such is taken as well.
    const QJsonArray array = value.typeId() == QMetaType::QString
        ? QJsonDocument::fromJson(value.toString().toUtf8()).array()
        : QJsonArray::fromVariantList(value.toList());
    // Malformed JSON text yields an empty array and so no options; non-string entries are skipped.
    for (const QJsonValue &option : array) {
        if (option.isString())
            options << option.toString();
    }
    return options;
}

QString TemplateForm::limited(const QString &text, int maxLength)
{
    // A limit of zero or less means no limit.
    if (maxLength <= 0 || text.size() <= maxLength)
        return text;
    int cut = maxLength;
    // Keeps a surrogate pair whole: with limit 3, "ab" followed by an emoji and "c" has a high
    // surrogate at position 2, so cut becomes 2 and "ab" is returned.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

int TemplateForm::maxLengthOf(const QVariantMap &spec)
{
    // A missing or unreadable form_max_len gives 0, meaning no limit.
    return int(Envelope::integer(spec, QStringLiteral("form_max_len")).value_or(0));
}
