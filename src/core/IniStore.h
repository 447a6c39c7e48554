#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace vistemar {

// The usual sections-and-keys settings text:
//
//   [Section]
//   Key=Value
//
// Section and key names compare without regard to letter case. Everything the store
// does not understand (comments, blank lines, lines outside sections) is kept, and so
// are the order of sections and keys, so a text written back differs from the text read
// only by the values that were changed. Not thread-safe; owned by one thread.
class TIniStore
{
public:
    TIniStore() = default;
    virtual ~TIniStore() = default;
    TIniStore(const TIniStore&) = default;
    TIniStore& operator=(const TIniStore&) = default;

    // Replaces the whole content by the given text (CRLF and LF line ends accepted).
    void SetText(const QString& text);
    // The whole content as text, with the line ends of the text last loaded (LF by default).
    QString Text() const;
    void Clear();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    // Decimal integer; a missing or non-numeric value gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // True exactly when the stored value begins with "1"; a missing or empty value gives
    // the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // A value cannot span lines: line breaks in it are stored as blanks, so a value can
    // never start a key or section of its own.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1" or "0"

    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

protected:
    // Called after every change of the content.
    virtual void Changed() {}

private:
    struct Line
    {
        QString key;   // empty for a line that is not an entry
        QString value; // the entry's value
        QString raw;   // the line as read, for non-entries
        bool isEntry = false;
    };
    struct Section
    {
        QString name;
        std::vector<Line> lines;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    static const Line* findKey(const Section& section, const QString& key);

    std::vector<Line> m_preamble; // lines before the first section
    std::vector<Section> m_sections;
    QString m_lineEnd = QStringLiteral("\n");
};

// A settings store backed by a file. The file need not exist: it is read when the object
// is created (if present) and created, with its folder, when first written.
//
// With cached updates off, every change is written to the file at once; with them on,
// changes wait for UpdateFile(). Several programs may write one file (the workstation file
// of a computer that several people use, vistemarctl beside the running program): writing
// reads the file again and applies to it only the keys changed here since it was last read
// or written, so a key that another program wrote meanwhile stays as that program left it;
// a write that would leave the file as it is does not happen. The file is replaced
// atomically, and in a shared folder it stays the group's (GroupShare.h). A failed write
// throws EFileError and keeps the changes pending.
class TIniFile : public TIniStore
{
public:
    explicit TIniFile(QString fileName, bool cacheUpdates = false);

    const QString& FileName() const { return m_fileName; }
    bool CacheUpdates() const { return m_cacheUpdates; }
    bool HasPendingChanges() const { return m_dirty; }

    // Writes pending changes to the file as described above; does nothing when there are
    // none. Afterwards the store holds the file's whole content, other programs' keys
    // included.
    void UpdateFile();
    // Reads the file again, dropping pending changes.
    void Reload();

protected:
    void Changed() override;

private:
    // Replaces the content without counting it as a change.
    void setLoadedText(const QString& text);

    QString m_fileName;
    bool m_cacheUpdates;
    bool m_dirty = false;
    bool m_loading = false;
    TIniStore m_base; // the file's content as last read or written here
};

} // namespace vistemar
