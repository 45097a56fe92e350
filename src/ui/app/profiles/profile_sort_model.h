#pragma once
// `ProfileSortModel` (QML, import Varnel.App): the sort sheet's private working copy of the profile
// list, taken when the sheet opens. Rows move by drop index; managed profiles are pinned (they cannot
// be picked up). apply() stores the working order; closing the sheet without it keeps the stored one.

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include "models/profile.h"

namespace varnel::ui {

class ProfileSortModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ProfileIdRole = Qt::UserRole + 1, LabelRole, IsManagedRole };

    explicit ProfileSortModel(QObject* parent = nullptr);

    // The working copy: the profiles as the page shows them, managed flags alongside.
    void load(const QList<Profile>& profiles, const QList<bool>& managed);
    // The list of the page's model (a ProfileListModel).
    Q_INVOKABLE void loadFrom(QObject* listModel);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_profiles.size()); }

    Q_INVOKABLE bool canDrag(int row) const;
    Q_INVOKABLE QString labelAt(int row) const;
    // A drop of the row `from` before the row `to` of the list as it was (to = count: at the end):
    // when from < to the target moves up by one, then the row is taken out and put there.
    Q_INVOKABLE void drop(int from, int to);
    // Stores the working order.
    Q_INVOKABLE void apply();

    QList<Profile> profiles() const { return m_profiles; }

signals:
    void countChanged();

private:
    QList<Profile> m_profiles;
    QList<bool> m_managed;
};

} // namespace varnel::ui
