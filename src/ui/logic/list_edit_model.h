#pragma once
// The entries of a list or map editing page. Each row carries an internal id made when the entry was
// made, so equal texts (which an opening list may hold) are still distinct rows that move and edit
// on their own. The entries the page opened with stay untouched as the target of Reset.
//
// List pages compare with their opening entries text by text; map pages entry by entry, where an
// entry saved again by Edit is a new entry even with the same key and value. The selection holds
// texts (list pages) or keys (map pages), as the page's actions work on those.

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace varnel::ui {

class ListEditModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool mapMode READ mapMode WRITE setMapMode NOTIFY mapModeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
public:
    enum Roles { EntryIdRole = Qt::UserRole + 1, KeyRole, ValueRole, SelectedRole, IsFirstRole, IsLastRole };
    Q_ENUM(Roles)

    explicit ListEditModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool mapMode() const { return m_mapMode; }
    void setMapMode(bool on);
    int count() const { return int(m_entries.size()); }
    bool changed() const;
    bool selecting() const { return !m_selection.isEmpty(); }
    int selectedCount() const { return int(m_selection.size()); }

    // The opening entries (read once by the page): texts, or a map as a list of {key, value} objects
    // or [key, value] pairs in its order (a plain object is taken in key order).
    Q_INVOKABLE void openList(const QStringList& items);
    Q_INVOKABLE void openMap(const QVariant& map);

    // True when the text may be saved: no entry has it (list) or has it as key (map), or it is the text
    // (key) of the entry being edited (`editingId` 0 for Add).
    Q_INVOKABLE bool isUnique(const QString& text, qint64 editingId = 0) const;
    Q_INVOKABLE void add(const QString& key, const QString& value = {});
    // Replaces the entry with that id (a new entry in its place); false when it is gone.
    Q_INVOKABLE bool edit(qint64 entryId, const QString& key, const QString& value = {});
    // Moves the row at `from` to `to`, counted before the removal as a reorderable list reports it.
    Q_INVOKABLE void reorder(int from, int to);
    // Moves the row at `from` so that it ends at `to`.
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void toggleSelected(qint64 entryId);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE bool isSelected(qint64 entryId) const;
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void reset();

    Q_INVOKABLE qint64 idAt(int row) const;
    Q_INVOKABLE int rowOf(qint64 entryId) const;
    Q_INVOKABLE QString keyAt(int row) const;
    Q_INVOKABLE QString valueAt(int row) const;

    // What the page hands back: the texts in page order, or the entries as {key, value} objects in
    // page order (an object would move integer-like keys to the front).
    Q_INVOKABLE QStringList resultList() const;
    Q_INVOKABLE QVariantList resultEntries() const;

signals:
    void mapModeChanged();
    void countChanged();
    void changedChanged();
    void selectionChanged();

private:
    struct Entry {
        qint64 id = 0;
        QString key;
        QString value;
    };
    Entry make(const QString& key, const QString& value);
    QString selectionKey(const Entry& e) const { return e.key; }
    void replaceAll(std::vector<Entry> entries);
    void afterChange(bool wasChanged, int oldCount);
    void edgesChanged();
    void selectionRolesChanged();

    bool m_mapMode = false;
    std::vector<Entry> m_origin;
    std::vector<Entry> m_entries;
    QSet<QString> m_selection;
    qint64 m_nextId = 1;
};

} // namespace varnel::ui
