/*
 * Declares the process-wide model that QML screens share as a singleton. QML does not build its
 * own copy: create() hands over the instance that ProcessWide reports, and the constructor's
 * required parent keeps QML from default-constructing one. Every Q_PROPERTY pairs a getter that
 * returns a copy, a setter that replaces the value whole, and an argument-less change signal, so a
 * listener re-reads the getter after each notification. The frames work id is a plain C++ value
 * with no property and no signal.
 */
#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;

// The shared, observable data of the screens. Each setter replaces its field whole and
// notifies, so every screen showing it redraws.
class AppModel : public QObject, public ProcessWide<AppModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantMap user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QVariantList works READ works WRITE setWorks NOTIFY worksChanged)
    Q_PROPERTY(QVariantList workFrames READ workFrames WRITE setWorkFrames NOTIFY workFramesChanged)
    Q_PROPERTY(QVariantList courseVideos READ courseVideos WRITE setCourseVideos NOTIFY courseVideosChanged)
    Q_PROPERTY(QVariantMap liveSection READ liveSection WRITE setLiveSection NOTIFY liveSectionChanged)
    Q_PROPERTY(QVariantMap floatingTip READ floatingTip WRITE setFloatingTip NOTIFY floatingTipChanged)
    Q_PROPERTY(QVariantList templateCatalogue READ templateCatalogue WRITE setTemplateCatalogue NOTIFY
            templateCatalogueChanged)
    Q_PROPERTY(QVariantList styles READ styles WRITE setStyles NOTIFY stylesChanged)
    Q_PROPERTY(QVariantList sizes READ sizes WRITE setSizes NOTIFY sizesChanged)
    Q_PROPERTY(QVariantList voices READ voices WRITE setVoices NOTIFY voicesChanged)
    Q_PROPERTY(bool showSizeList READ showSizeList WRITE setShowSizeList NOTIFY showSizeListChanged)
    Q_PROPERTY(
        bool showFormOptions READ showFormOptions WRITE setShowFormOptions NOTIFY showFormOptionsChanged)
    Q_PROPERTY(QVariantMap optionsSpec READ optionsSpec WRITE setOptionsSpec NOTIFY optionsSpecChanged)

public:
    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit AppModel(QObject *parent);
    // Both engine arguments are ignored; every engine gets the one instance.
    static AppModel *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    // Getters return by value; QVariantMap and QVariantList are implicitly shared, so a copy is
    // cheap until one side changes it.
    QVariantMap user() const { return m_user; }
    void setUser(const QVariantMap &value);
    QVariantList works() const { return m_works; }
    void setWorks(const QVariantList &value);
    QVariantList workFrames() const { return m_workFrames; }
    void setWorkFrames(const QVariantList &value);
    QVariantList courseVideos() const { return m_courseVideos; }
    void setCourseVideos(const QVariantList &value);
    QVariantMap liveSection() const { return m_liveSection; }
    void setLiveSection(const QVariantMap &value);
    QVariantMap floatingTip() const { return m_floatingTip; }
    void setFloatingTip(const QVariantMap &value);
    QVariantList templateCatalogue() const { return m_templateCatalogue; }
    void setTemplateCatalogue(const QVariantList &value);
    QVariantList styles() const { return m_styles; }
    void setStyles(const QVariantList &value);
    QVariantList sizes() const { return m_sizes; }
    void setSizes(const QVariantList &value);
    QVariantList voices() const { return m_voices; }
    void setVoices(const QVariantList &value);
    bool showSizeList() const { return m_showSizeList; }
    void setShowSizeList(bool value);
    bool showFormOptions() const { return m_showFormOptions; }
    void setShowFormOptions(bool value);
    QVariantMap optionsSpec() const { return m_optionsSpec; }
    void setOptionsSpec(const QVariantMap &value);

    // The work (its id as decimal text) whose storyboard is open: frames replies for any other
    // work arrive too late and are dropped.
    QString framesWorkId() const { return m_framesWorkId; }
    // No signal is emitted here, so code that checks a frames reply against this id reads whatever
    // value is current when the reply arrives.
    void setFramesWorkId(const QString &workId) { m_framesWorkId = workId; }

    // Forgets what belongs to the signed-out user; catalogues and tutorials stay.
    Q_INVOKABLE void resetAfterSignOut();

signals:
    // The signals carry no value; a receiver calls the matching getter, and each one fires on
    // every setter call, even when the value is unchanged.
    void userChanged();
    void worksChanged();
    void workFramesChanged();
    void courseVideosChanged();
    void liveSectionChanged();
    void floatingTipChanged();
    void templateCatalogueChanged();
    void stylesChanged();
    void sizesChanged();
    void voicesChanged();
    void showSizeListChanged();
    void showFormOptionsChanged();
    void optionsSpecChanged();

private:
    // Containers start empty. For a screen, an empty user map looks the same as one after
    // resetAfterSignOut.
    QVariantMap m_user{};
    QVariantList m_works{};
    QVariantList m_workFrames{};
    // Empty until a storyboard sets it. The constructor and resetAfterSignOut never touch it.
    QString m_framesWorkId;
    QVariantList m_courseVideos{};
    QVariantMap m_liveSection{};
    QVariantMap m_floatingTip{};
    QVariantList m_templateCatalogue{};
    QVariantList m_styles{};
    QVariantList m_sizes{};
    QVariantList m_voices{};
    // Both show flags start false through value-initialisation and change only through their
    // setters.
    bool m_showSizeList{};
    bool m_showFormOptions{};
    QVariantMap m_optionsSpec{};
};
