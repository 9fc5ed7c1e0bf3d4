#include "query_fields.h"

namespace velquin::tool {

namespace {

// The year of a date text that starts with four digits ("2019",
// "2023-05-01 09:12:30"), as a number; NULL otherwise.
std::string yearOf(const std::string &date) {
  return "(CASE WHEN substr(" + date + ",1,4) GLOB '[0-9][0-9][0-9][0-9]' THEN CAST(substr(" + date +
         ",1,4) AS INTEGER) END)";
}

// A number kept in a text column (fileSize, playLength); NULL when empty.
std::string integerOf(const std::string &text) { return "CAST(NULLIF(" + text + ",'') AS INTEGER)"; }

// Milliseconds as seconds.
std::string secondsOf(const std::string &ms) { return "(" + integerOf(ms) + " / 1000.0)"; }

struct ItemArms {
  std::string names, audio, video, image, text;
};

ItemArms buildItemArms() {
  // Each kind lists the item fields in the order of kItemFields; a track's
  // album is its first Audio_Album row, as the framework's reads take it.
  const std::string album = "(SELECT album_id FROM Audio_Album WHERE Audio_Album.audio_id = a.id LIMIT 1)";
  ItemArms arms;
  arms.audio =
      "SELECT a.id, 'audio', x.filePath, x.fileName, a.title, a.performer, al.title, al.artistName, al.id,"
      " (SELECT trackNo FROM Audio_Album WHERE Audio_Album.audio_id = a.id LIMIT 1), " +
      yearOf("a.date") +
      ", a.date,"
      " (SELECT group_concat(genres, ', ') FROM Audio_Genres WHERE Audio_Genres.audio_id = a.id), " +
      secondsOf("a.playLength") + ", " + integerOf("x.fileSize") +
      ", x.fileMediaType, a.mood, NULL, NULL, NULL, NULL, a.bitrate, a.description, a.composer, x.modificationDate, "
      "NULL"
      " FROM Audios a JOIN AudioExtraInfo x ON x.audio_id = a.id LEFT JOIN Albums al ON al.id = " +
      album;
  arms.video =
      "SELECT v.id, 'video', x.filePath, x.fileName, v.title, v.creator, NULL, NULL, NULL, NULL, " + yearOf("v.date") +
      ", v.date, v.genre, " + secondsOf("v.playLength") + ", " + integerOf("x.fileSize") +
      ", x.fileMediaType, NULL, NULL, NULL, v.width, v.height, v.bitrate, v.description, NULL, x.modificationDate, NULL"
      " FROM Videos v JOIN VideoExtraInfo x ON x.video_id = v.id";
  arms.image = "SELECT i.id, 'image', x.filePath, x.fileName, i.title, i.artist, NULL, NULL, NULL, NULL, " +
               yearOf("i.date") + ", i.date, NULL, NULL, " + integerOf("x.fileSize") +
               ", x.fileMediaType, NULL, i.color, i.composition, i.width, i.height, NULL, i.description, NULL,"
               " x.modificationDate, (SELECT count(*) FROM Faces fc WHERE fc.image_id = i.id)"
               " FROM Images i JOIN ImageExtraInfo x ON x.image_id = i.id";
  arms.text =
      "SELECT t.id, 'text', t.filePath, t.fileName, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, " +
      integerOf("t.fileSize") +
      ", t.fileMediaType, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, t.modificationDate, NULL"
      " FROM Texts t";
  // The first SELECT of a compound names its columns: an empty one that
  // only names them keeps the four kinds alike.
  for (const QueryField &field : fieldsOf(Scope::Items))
    arms.names += std::string(arms.names.empty() ? "SELECT " : ", ") + "NULL AS " + field.name;
  arms.names += " WHERE 0";
  return arms;
}

const ItemArms &itemArms() {
  static const ItemArms arms = buildItemArms();
  return arms;
}

std::string buildItemsSource() {
  const ItemArms &arms = itemArms();
  return arms.names + " UNION ALL " + arms.audio + " UNION ALL " + arms.video + " UNION ALL " + arms.image +
         " UNION ALL " + arms.text;
}

// The tracks' count, duration and size in one pass over Audio_Album: a
// subquery per album would scan it once per album, as nothing indexes its
// album_id.
std::string buildAlbumsSource(const std::string &idList = "") {
  std::string albumWhere = idList.empty() ? "" : " WHERE al.id IN " + idList;
  std::string trackWhere = idList.empty() ? "" : " WHERE aa.album_id IN " + idList;
  return "SELECT al.id AS id, al.title AS album, al.artistName AS artist, " + yearOf("al.date") +
         " AS year, al.date AS date, al.genres AS genre, coalesce(t.tracks, 0) AS trackcount, t.length AS length,"
         " t.size AS size FROM Albums al LEFT JOIN (SELECT aa.album_id AS album_id, count(*) AS tracks, sum(" +
         secondsOf("a.playLength") + ") AS length, sum(" + integerOf("x.fileSize") +
         ") AS size FROM Audio_Album aa LEFT JOIN Audios a ON a.id = aa.audio_id"
         " LEFT JOIN AudioExtraInfo x ON x.audio_id = aa.audio_id" +
         trackWhere + " GROUP BY aa.album_id) t ON t.album_id = al.id" + albumWhere;
}

struct Alias {
  const char *alias;
  const char *name;
};
constexpr Alias kAliases[] = {
    {"performer", "artist"}, {"creator", "artist"}, {"description", "comment"}, {"filename", "name"},
    {"duration", "length"},  {"type", "format"},    {"colour", "color"},        {"albumartistname", "albumartist"}};

}  // namespace

const std::vector<QueryField> &fieldsOf(Scope scope) {
  static const std::vector<QueryField> items{
      {"id", FieldType::Text, "the item's id in the library"},
      {"kind", FieldType::Text, "audio, video, image or text"},
      {"path", FieldType::Text, "the file's path"},
      {"name", FieldType::Text, "the file's name"},
      {"title", FieldType::Text, "title"},
      {"artist", FieldType::Text, "a track's performer, a video's creator, an image's artist"},
      {"album", FieldType::Text, "a track's album"},
      {"albumartist", FieldType::Text, "the artist of a track's album"},
      {"album_id", FieldType::Text, "the id of a track's album"},
      {"track", FieldType::Integer, "a track's number on its album"},
      {"year", FieldType::Integer, "the year of the date"},
      {"date", FieldType::Date, "release or capture date"},
      {"genre", FieldType::Text, "genres, comma-separated"},
      {"length", FieldType::Real, "duration in seconds (a query takes 3:30 too)"},
      {"size", FieldType::Integer, "file size in bytes"},
      {"format", FieldType::Text, "media type, such as audio/mpeg"},
      {"mood", FieldType::Integer, "a track's mood: 1 calm, 2 sad, 3 neutral, 4 happy, 5 energetic"},
      {"color", FieldType::Integer, "an image's main colour class (see show)"},
      {"composition", FieldType::Integer, "an image's composition class (see show)"},
      {"width", FieldType::Integer, "width in pixels"},
      {"height", FieldType::Integer, "height in pixels"},
      {"bitrate", FieldType::Integer, "bits per second"},
      {"comment", FieldType::Text, "comment or description"},
      {"composer", FieldType::Text, "a track's composer"},
      {"modified", FieldType::Date, "the file's modification time when it was imported (UTC)"},
      {"faces", FieldType::Integer, "an image's number of faces (faces:>=2 for groups)"},
  };
  static const std::vector<QueryField> albums{
      {"id", FieldType::Text, "the album's id"},
      {"album", FieldType::Text, "title"},
      {"artist", FieldType::Text, "album artist"},
      {"year", FieldType::Integer, "the year of the date"},
      {"date", FieldType::Date, "release date"},
      {"genre", FieldType::Text, "genres"},
      {"trackcount", FieldType::Integer, "number of tracks"},
      {"length", FieldType::Real, "total duration in seconds"},
      {"size", FieldType::Integer, "total size in bytes"},
  };
  return scope == Scope::Items ? items : albums;
}

const QueryField *findField(Scope scope, const std::string &name) {
  std::string wanted = name;
  for (const Alias &alias : kAliases)
    if (wanted == alias.alias) wanted = alias.name;
  if (scope == Scope::Albums && wanted == "albumartist") wanted = "artist";
  if (scope == Scope::Albums && wanted == "title") wanted = "album";
  for (const QueryField &field : fieldsOf(scope))
    if (wanted == field.name) return &field;
  return nullptr;
}

const std::vector<std::string> &freeTextFields(Scope scope) {
  static const std::vector<std::string> items{"title", "artist", "album", "name"};
  static const std::vector<std::string> albums{"album", "artist"};
  return scope == Scope::Items ? items : albums;
}

const std::string &sourceOf(Scope scope) {
  static const std::string items = buildItemsSource();
  static const std::string albums = buildAlbumsSource();
  return scope == Scope::Items ? items : albums;
}

std::string itemsOfKindWhere(const std::string &kind, const std::string &condition) {
  const ItemArms &arms = itemArms();
  const std::string &arm = kind == "audio"   ? arms.audio
                           : kind == "video" ? arms.video
                           : kind == "image" ? arms.image
                                             : arms.text;
  return arms.names + " UNION ALL " + arm + " WHERE " + condition;
}

std::string albumsWithIds(const std::string &idList) { return buildAlbumsSource(idList); }

std::string fieldList(Scope scope) {
  std::string names;
  for (const QueryField &field : fieldsOf(scope)) names += std::string(names.empty() ? "" : ", ") + field.name;
  return names;
}

}  // namespace velquin::tool
