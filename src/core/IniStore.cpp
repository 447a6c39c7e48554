/*
 * Keeps a settings text as parsed lines so it can be edited and written back with everything
 * unknown left in place, and binds such a store to a file that several programs may write.
 * TIniStore parses with SetText, answers reads from the first case-insensitive match, and calls
 * the virtual Changed after each edit that alters content. TIniFile overrides Changed to mark
 * itself dirty and, unless caching, write at once; UpdateFile rereads the file, replays onto it
 * the difference between m_base and the current content, and reloads the result as the new base.
 */
#include "IniStore.h"

#include "Exceptions.h"
#include "GroupShare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vistemar {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Folds CRLF first so that a Windows line end becomes one blank, not two.
QString singleLine(QString value)
{
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

void TIniStore::SetText(const QString& text)
{
    m_preamble.clear();
    m_sections.clear();
    // One line-end style serves the whole text: any CRLF makes Text() write CRLF everywhere.
    m_lineEnd =
        text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");

    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList rows = normalized.split(QLatin1Char('\n'));
    // A text ending in a line end would otherwise yield a trailing empty row, which Text() would
    // turn into an extra blank line.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast(); // the final line end

    for (const QString& row : rows) {
        const QString trimmed = row.trimmed();
        // Names are trimmed inside the brackets; a repeated name adds a second section, which name
        // lookups never reach because they return the first.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            m_sections.push_back({trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        Line line;
        const qsizetype eq = row.indexOf(QLatin1Char('='));
        const bool comment =
            trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
        // An entry needs a non-blank key before its first '=' and must not be a ';' or '#'
        // comment; anything else, such as "=x", is kept verbatim in raw.
        if (eq > 0 && !comment && !row.left(eq).trimmed().isEmpty()) {
            line.isEntry = true;
            line.key = row.left(eq).trimmed();
            line.value = row.mid(eq + 1).trimmed();
        } else {
            line.raw = row;
        }
        if (m_sections.empty())
            m_preamble.push_back(line);
        else
            m_sections.back().lines.push_back(line);
    }
    Changed();
}

QString TIniStore::Text() const
{
    QString out;
    auto emitLine = [&](const Line& line) {
        // Entries are rebuilt as key=value without their original spacing, so "A = 1" comes back
        // as "A=1".
        out += line.isEntry ? line.key + QLatin1Char('=') + line.value : line.raw;
        out += m_lineEnd;
    };
    for (const Line& line : m_preamble)
        emitLine(line);
    for (const Section& section : m_sections) {
        out += QLatin1Char('[') + section.name + QLatin1Char(']') + m_lineEnd;
        for (const Line& line : section.lines)
            emitLine(line);
    }
    return out;
}

void TIniStore::Clear()
{
    m_preamble.clear();
    m_sections.clear();
    Changed();
}

const TIniStore::Section* TIniStore::findSection(const QString& name) const
{
    for (const Section& s : m_sections) {
        if (sameName(s.name, name))
            return &s;
    }
    return nullptr;
}

TIniStore::Section* TIniStore::findSection(const QString& name)
{
    // The object is non-const here, so casting away the const of the shared lookup is valid.
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const TIniStore::Line* TIniStore::findKey(const Section& section, const QString& key)
{
    for (const Line& line : section.lines) {
        if (line.isEntry && sameName(line.key, key))
            return &line;
    }
    return nullptr;
}

bool TIniStore::SectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool TIniStore::ValueExists(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && findKey(*s, key);
}

QStringList TIniStore::Sections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names << s.name;
    return names;
}

QStringList TIniStore::Keys(const QString& section) const
{
    QStringList keys;
    if (const Section* s = findSection(section)) {
        for (const Line& line : s->lines) {
            if (line.isEntry)
                keys << line.key;
        }
    }
    return keys;
}

QString TIniStore::ReadString(const QString& section, const QString& key,
                              const QString& defaultValue) const
{
    const Section* s = findSection(section);
    const Line* line = s ? findKey(*s, key) : nullptr;
    return line ? line->value : defaultValue;
}

int TIniStore::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    // An empty or missing value fails toInt, so it gives the default too.
    const int value = ReadString(section, key).toInt(&ok);
    return ok ? value : defaultValue;
}

bool TIniStore::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const QString value = ReadString(section, key);
    if (value.isEmpty())
        return defaultValue;
    // "10" reads as true; "true" and "0" read as false.
    return value.startsWith(QLatin1Char('1'));
}

void TIniStore::WriteString(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        // Keep a blank line between the previous section and the new one.
        std::vector<Line>& last = m_sections.empty() ? m_preamble : m_sections.back().lines;
        // Adds an empty raw line unless the previous block already ends blank.
        if (!last.empty() && !(!last.back().isEntry && last.back().raw.trimmed().isEmpty()))
            last.push_back(Line{});
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    const QString v = singleLine(value);
    for (Line& line : s->lines) {
        if (line.isEntry && sameName(line.key, key)) {
            // An equal value is no change, so an uncached TIniFile does not write.
            if (line.value == v)
                return;
            line.value = v;
            Changed();
            return;
        }
    }
    // New keys go after the section's last entry, before trailing blank lines.
    auto pos = s->lines.end();
    // Steps back over trailing blank raw lines: in a section holding A=1 then a blank line, the
    // new key lands between them, keeping the gap before the next section.
    while (pos != s->lines.begin() && !(pos - 1)->isEntry && (pos - 1)->raw.trimmed().isEmpty())
        --pos;
    Line line;
    line.isEntry = true;
    line.key = key;
    line.value = v;
    s->lines.insert(pos, line);
    Changed();
}

void TIniStore::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniStore::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniStore::DeleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return;
    const auto before = s->lines.size();
    std::erase_if(s->lines, [&](const Line& l) { return l.isEntry && sameName(l.key, key); });
    if (s->lines.size() != before)
        Changed();
}

void TIniStore::EraseSection(const QString& section)
{
    const auto before = m_sections.size();
    std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, section); });
    if (m_sections.size() != before)
        Changed();
}

namespace {

QString readFileText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Applies to `target` what changed from `before` to `after`, key by key: sections removed,
// keys removed, keys added or given another value. Everything else of `target` stays.
void applyChanges(const TIniStore& before, const TIniStore& after, TIniStore& target)
{
    for (const QString& section : before.Sections()) {
        if (!after.SectionExists(section)) {
            target.EraseSection(section);
            continue;
        }
        for (const QString& key : before.Keys(section)) {
            if (!after.ValueExists(section, key))
                target.DeleteKey(section, key);
        }
    }
    for (const QString& section : after.Sections()) {
        for (const QString& key : after.Keys(section)) {
            const QString value = after.ReadString(section, key);
            // Comparing with before, not target, leaves a key unchanged here as another program
            // wrote it, even if that differs.
            if (!before.ValueExists(section, key) || before.ReadString(section, key) != value)
                target.WriteString(section, key, value);
        }
    }
}

} // namespace

TIniFile::TIniFile(QString fileName, bool cacheUpdates)
    : m_fileName(std::move(fileName))
    , m_cacheUpdates(cacheUpdates)
{
    Reload();
}

void TIniFile::setLoadedText(const QString& text)
{
    // m_loading turns the Changed() call inside SetText into a no-op, so loading neither marks the
    // store dirty nor starts a write.
    m_loading = true;
    SetText(text);
    m_loading = false;
    // Copies only the TIniStore part of this object, the baseline that applyChanges diffs against.
    m_base = *this;
}

void TIniFile::Reload()
{
    setLoadedText(readFileText(m_fileName));
    m_dirty = false;
}

void TIniFile::Changed()
{
    if (m_loading)
        return;
    m_dirty = true;
    // UpdateFile ends in setLoadedText, whose SetText returns early here with m_loading set, so
    // this does not recurse.
    if (!m_cacheUpdates)
        UpdateFile();
}

void TIniFile::UpdateFile()
{
    // With no file name the changes simply stay pending.
    if (!m_dirty || m_fileName.isEmpty())
        return;
    // What the file holds now, with this store's own changes on top.
    TIniStore merged;
    merged.SetText(readFileText(m_fileName));
    // The disk text re-emitted through the parser, so the comparison ignores differences the
    // parser does not keep, such as a missing final line end.
    const QString onDisk = merged.Text();
    // If the base had A=1, this store has A=2, and the file meanwhile gained B=5, the merge holds
    // A=2 and keeps B=5.
    applyChanges(m_base, *this, merged);
    const QString text = merged.Text();
    if (text != onDisk) {
        const QFileInfo info(m_fileName);
        if (!QDir().mkpath(info.absolutePath()))
            throw EFileError(
                QStringLiteral("Не удалось создать папку \"%1\"").arg(info.absolutePath()));
        QSaveFile file(m_fileName);
        bool ok = file.open(QIODevice::WriteOnly);
        if (ok) {
            // The new file is the group's before it takes the final name.
            ShareWithFolderGroup(file.handle(), info.absolutePath());
            // QSaveFile writes a temporary file and puts it in place only on commit, so a failed
            // write leaves the old file whole.
            ok = file.write(text.toUtf8()) >= 0 && file.commit();
        }
        // Throwing skips the reset below, so m_dirty stays true and the changes remain pending.
        if (!ok)
            throw EFileError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                                 .arg(m_fileName, file.errorString()));
    }
    // Reached also when nothing needed writing; the merged content, other programs' keys included,
    // becomes the new base.
    setLoadedText(text);
    m_dirty = false;
}

} // namespace vistemar
