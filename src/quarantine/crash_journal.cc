#include "quarantine/crash_journal.h"

#include <cstring>

namespace velquin {
namespace {

// A record: a 16-byte header (magic, path length, role, company) and the path. The
// magic is written in the same write as the path, so a record is whole or
// absent; clearing overwrites the magic alone.
constexpr uint32_t kRecordMagic = 0x314A5156;  // "VQJ1"
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRecordSize = kHeaderSize + CrashJournal::kMaximumPath;
constexpr uint64_t kAreaSize = kRecordSize * kJournalRoles;
// Processes that can work on one database at the same time with records.
constexpr int kAreas = 16;
// The reader records of every area follow the areas themselves, so that the
// areas keep the place they have always had; an area's lock covers only its
// role records, and speaks for its readers too.
constexpr uint64_t kReaderAreaSize = kRecordSize * CrashJournal::kReaderSlots;
constexpr uint64_t kReaderAreasOffset = kAreaSize * kAreas;
// The pools' records follow the reader records, for the same reason.
constexpr uint64_t kPoolAreaSize = kRecordSize * CrashJournal::kPoolSlots;
constexpr uint64_t kPoolAreasOffset = kReaderAreasOffset + kReaderAreaSize * kAreas;

struct RecordHeader {
  uint32_t magic;
  uint32_t pathLength;
  uint8_t role;
  uint8_t company;  // JournalCompany; 0 (alone) in records of older builds
  uint8_t unused[6];
};
static_assert(sizeof(RecordHeader) == kHeaderSize);

void collectRecords(RecordFile &file, int area, uint64_t firstOffset, std::size_t records,
                    std::vector<JournalEntry> &leftOver) {
  std::vector<char> record(kRecordSize);
  for (std::size_t index = 0; index < records; ++index) {
    uint64_t offset = firstOffset + static_cast<uint64_t>(index) * kRecordSize;
    std::size_t got = file.readAt(offset, record.data(), record.size());
    if (got < kHeaderSize) continue;
    RecordHeader header;
    std::memcpy(&header, record.data(), kHeaderSize);
    if (header.magic != kRecordMagic) continue;
    if (header.pathLength == 0 || header.pathLength > CrashJournal::kMaximumPath ||
        kHeaderSize + header.pathLength > got || header.role >= kJournalRoles ||
        header.company > static_cast<uint8_t>(JournalCompany::Retry)) {
      continue;  // torn or foreign bytes: nothing to trust
    }
    leftOver.push_back({static_cast<JournalRole>(header.role),
                        std::string(record.data() + kHeaderSize, header.pathLength),
                        static_cast<JournalCompany>(header.company), area});
    uint32_t cleared = 0;
    file.writeAt(offset, &cleared, sizeof(cleared));
  }
}

uint64_t readerAreaOffset(int area) { return kReaderAreasOffset + static_cast<uint64_t>(area) * kReaderAreaSize; }
uint64_t poolAreaOffset(int area) { return kPoolAreasOffset + static_cast<uint64_t>(area) * kPoolAreaSize; }

void collectArea(RecordFile &file, int area, std::vector<JournalEntry> &leftOver) {
  collectRecords(file, area, static_cast<uint64_t>(area) * kAreaSize, kJournalRoles, leftOver);
  collectRecords(file, area, readerAreaOffset(area), CrashJournal::kReaderSlots, leftOver);
  collectRecords(file, area, poolAreaOffset(area), CrashJournal::kPoolSlots, leftOver);
}

}  // namespace

std::unique_ptr<CrashJournal> CrashJournal::open(const std::string &journalPath, std::vector<JournalEntry> &leftOver) {
  std::unique_ptr<RecordFile> file = RecordFile::open(journalPath.c_str());
  if (!file) return nullptr;
  int claimed = -1;
  for (int area = 0; area < kAreas; ++area) {
    uint64_t offset = static_cast<uint64_t>(area) * kAreaSize;
    if (!file->tryLock(offset, kAreaSize)) continue;  // a live process works with it
    collectArea(*file, area, leftOver);
    if (claimed < 0) {
      claimed = area;
    } else {
      file->unlock(offset, kAreaSize);
    }
  }
  if (claimed < 0) return nullptr;
  return std::unique_ptr<CrashJournal>(new CrashJournal(std::move(file), static_cast<uint64_t>(claimed) * kAreaSize,
                                                        readerAreaOffset(claimed), poolAreaOffset(claimed)));
}

uint64_t CrashJournal::recordOffset(JournalRole role) const {
  return areaOffset_ + static_cast<uint64_t>(role) * kRecordSize;
}

bool CrashJournal::mark(JournalRole role, const std::string &path, JournalCompany company) {
  return writeRecord(recordOffset(role), role, path, company);
}

bool CrashJournal::markReader(std::size_t slot, const std::string &path, JournalCompany company) {
  if (slot >= kReaderSlots) return false;
  return writeRecord(readerOffset_ + slot * kRecordSize, JournalRole::Import, path, company);
}

void CrashJournal::clearReader(std::size_t slot) {
  if (slot >= kReaderSlots) return;
  uint32_t cleared = 0;
  file_->writeAt(readerOffset_ + slot * kRecordSize, &cleared, sizeof(cleared));
}

bool CrashJournal::markPool(std::size_t slot, JournalRole role, const std::string &path, JournalCompany company) {
  if (slot >= kPoolSlots) return false;
  return writeRecord(poolOffset_ + slot * kRecordSize, role, path, company);
}

void CrashJournal::clearPool(std::size_t slot) {
  if (slot >= kPoolSlots) return;
  uint32_t cleared = 0;
  file_->writeAt(poolOffset_ + slot * kRecordSize, &cleared, sizeof(cleared));
}

bool CrashJournal::writeRecord(uint64_t offset, JournalRole role, const std::string &path, JournalCompany company) {
  if (path.empty() || path.size() > kMaximumPath) return false;
  char record[kRecordSize];
  RecordHeader header{};
  header.magic = kRecordMagic;
  header.pathLength = static_cast<uint32_t>(path.size());
  header.role = static_cast<uint8_t>(role);
  header.company = static_cast<uint8_t>(company);
  std::memcpy(record, &header, kHeaderSize);
  path.copy(record + kHeaderSize, path.size());  // counted by pathLength, not terminated
  return file_->writeAt(offset, record, kHeaderSize + path.size());
}

void CrashJournal::clear(JournalRole role) {
  uint32_t cleared = 0;
  file_->writeAt(recordOffset(role), &cleared, sizeof(cleared));
}

void CrashJournal::clearAll() {
  for (int role = 0; role < kJournalRoles; ++role) clear(static_cast<JournalRole>(role));
  for (std::size_t slot = 0; slot < kReaderSlots; ++slot) clearReader(slot);
  for (std::size_t slot = 0; slot < kPoolSlots; ++slot) clearPool(slot);
}

}  // namespace velquin
