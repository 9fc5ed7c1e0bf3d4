/*
 * Holds the table of fields a query can name and generates the SQL that reads them. For items,
 * armOf turns one expression member of the fieldsOf rows into a SELECT for one kind, and sourceOf
 * and itemsOfKindWhere join such arms with UNION ALL, which matches columns by position. Albums
 * have a hand-written SELECT in buildAlbumsSource. Tables and the unfiltered SQL are
 * function-local statics, built at first use and constant afterwards, so references and pointers
 * into them stay valid. The number functions choose by a field's NumberForm how its values are
 * read, matched and described.
 */
#include "query_fields.h"

#include "photo_values.h"
#include "query_parser.h"

namespace velquin::tool {

namespace {

// The year of a date text that starts with four digits ("2019",
// "2023-05-01 09:12:30"), as a number; NULL otherwise.
std::string yearOf(const std::string &date) {
  // The CASE has no ELSE, so a date such as "05/2019", an empty text or NULL gives NULL. `date` is
  // pasted in twice and must be an SQL expression, not a value.
  return "(CASE WHEN substr(" + date + ",1,4) GLOB '[0-9][0-9][0-9][0-9]' THEN CAST(substr(" + date +
         ",1,4) AS INTEGER) END)";
}

// A number kept in a text column (fileSize, playLength); NULL when empty.
std::string integerOf(const std::string &text) { return "CAST(NULLIF(" + text + ",'') AS INTEGER)"; }

// Milliseconds as seconds.
std::string secondsOf(const std::string &ms) { return "(" + integerOf(ms) + " / 1000.0)"; }

// The SELECT of each kind, ending in its FROM clause without a WHERE so that itemsOfKindWhere can
// append one, and `names`, which supplies the column names and no rows.
struct ItemArms {
  std::string names, audio, video, image, text;
};

// `expression` points to the QueryField member to read, so one loop serves the four kinds. `from`
// must define the table aliases that member's expressions use.
std::string armOf(const std::string QueryField::*expression, const char *from) {
  std::string arm;
  for (const QueryField &field : fieldsOf(Scope::Items)) {
    const std::string &value = field.*expression;
    // A kind without the field still gets a NULL column. Leaving it out would shift the later
    // columns against the other arms of the UNION ALL.
    arm += std::string(arm.empty() ? "SELECT " : ", ") + (value.empty() ? "NULL" : value);
  }
  return arm + " FROM " + from;
}

ItemArms buildItemArms() {
  // A track's album is its first Audio_Album row, as the framework's reads take it.
  ItemArms arms;
  // The LEFT JOIN keeps tracks that have no album, with NULL album fields. The plain JOIN to the
  // extra-information table, here and for videos and images, drops an item that has no row there.
  arms.audio = armOf(&QueryField::audio,
                     "Audios a JOIN AudioExtraInfo x ON x.audio_id = a.id LEFT JOIN Albums al ON al.id = "
                     "(SELECT album_id FROM Audio_Album WHERE Audio_Album.audio_id = a.id LIMIT 1)");
  arms.video = armOf(&QueryField::video, "Videos v JOIN VideoExtraInfo x ON x.video_id = v.id");
  arms.image = armOf(&QueryField::image, "Images i JOIN ImageExtraInfo x ON x.image_id = i.id");
  arms.text = armOf(&QueryField::text, "Texts t");
  // The first SELECT of a compound names its columns: an empty one that
  // only names them keeps the four kinds alike.
  for (const QueryField &field : fieldsOf(Scope::Items))
    arms.names += std::string(arms.names.empty() ? "SELECT " : ", ") + "NULL AS " + field.name;
  // WHERE 0 is never true, so this arm adds no row to the results.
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
  // The list goes into both levels: the inner WHERE limits which tracks are summed, the outer one
  // which albums are returned. As the text appears twice, numbered placeholders such as "(?1, ?2)"
  // let one set of bound values serve both; plain "?" would need every value bound twice.
  std::string albumWhere = idList.empty() ? "" : " WHERE al.id IN " + idList;
  std::string trackWhere = idList.empty() ? "" : " WHERE aa.album_id IN " + idList;
  // The columns must stay in the order of the albums table in fieldsOf, since nothing here is
  // generated from it. An album without tracks is kept by the LEFT JOIN, with a count of 0 but a
  // NULL length and size. The count is of Audio_Album rows, so a row whose track is absent from
  // Audios still counts.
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
// No target on the right is itself an alias on the left, so findField's single pass replaces a
// name at most once, whatever the order of the entries. Keep it so when adding one.
constexpr Alias kAliases[] = {
    {"performer", "artist"}, {"creator", "artist"}, {"description", "comment"}, {"filename", "name"},
    {"duration", "length"},  {"type", "format"},    {"colour", "color"},        {"albumartistname", "albumartist"}};

}  // namespace

// The camera expression copes with absent parts: a NULL make makes the LIKE NULL and so takes the
// ELSE branch, where coalesce and trim leave the model alone. With both absent only a space
// remains, which trim and NULLIF turn into NULL.
const std::vector<QueryField> &fieldsOf(Scope scope) {
  using T = FieldType;
  // The camera: EXIF's make and model, the make left out where the model
  // repeats it ("Canon" "Canon EOS 20D").
  const std::string camera =
      "NULLIF(trim(CASE WHEN i.model LIKE i.make || '%' THEN i.model"
      " ELSE coalesce(i.make, '') || ' ' || coalesce(i.model, '') END), '')";
  // Each row gives the expressions for audio, video, image and text in that order, then the number
  // form if it is not Seconds. Swapping two strings still compiles but reads the wrong kind's
  // table. NULLIF(..., 0) makes a stored zero NULL, so that it does not match as a measurement.
  // The velquin_ functions must be registered on the connection before a statement over this SQL
  // is prepared, even if the query does not ask for those fields.
  static const std::vector<QueryField> items{
      {"id", T::Text, "the item's id in the library", "a.id", "v.id", "i.id", "t.id"},
      {"kind", T::Text, "audio, video, image or text", "'audio'", "'video'", "'image'", "'text'"},
      {"path", T::Text, "the file's path", "x.filePath", "x.filePath", "x.filePath", "t.filePath"},
      {"name", T::Text, "the file's name", "x.fileName", "x.fileName", "x.fileName", "t.fileName"},
      {"title", T::Text, "title", "a.title", "v.title", "i.title", "velquin_document(t.id, 'title')"},
      {"artist", T::Text, "a track's performer, a video's creator, an image's artist, a document's author",
       "a.performer", "v.creator", "i.artist", "velquin_document(t.id, 'author')"},
      {"album", T::Text, "a track's album", "al.title", "", "", ""},
      {"albumartist", T::Text, "the artist of a track's album", "al.artistName", "", "", ""},
      {"album_id", T::Text, "the id of a track's album", "al.id", "", "", ""},
      {"track", T::Integer, "a track's number on its album",
       "(SELECT trackNo FROM Audio_Album WHERE Audio_Album.audio_id = a.id LIMIT 1)", "", "", ""},
      {"year", T::Integer, "the year: a track's original year where it has one, else the year of the date",
       yearOf("coalesce(NULLIF(a.originalYear, ''), a.date)"), yearOf("v.date"), yearOf("i.date"), ""},
      {"date", T::Date, "release or capture date", "a.date", "v.date", "i.date", ""},
      {"genre", T::Text, "genres, comma-separated",
       "(SELECT group_concat(genres, ', ') FROM Audio_Genres WHERE Audio_Genres.audio_id = a.id)", "v.genre", "", ""},
      {"length", T::Real, "duration in seconds (a query takes 3:30 too)", secondsOf("a.playLength"),
       secondsOf("v.playLength"), "", ""},
      {"size", T::Integer, "file size in bytes", integerOf("x.fileSize"), integerOf("x.fileSize"),
       integerOf("x.fileSize"), integerOf("t.fileSize")},
      {"format", T::Text, "media type, such as audio/mpeg", "x.fileMediaType", "x.fileMediaType", "x.fileMediaType",
       "t.fileMediaType"},
      {"mood", T::Integer, "a track's mood: 1 calm, 2 sad, 3 neutral, 4 happy, 5 energetic", "a.mood", "", "", ""},
      {"color", T::Integer, "an image's main colour class (see show)", "", "", "i.color", ""},
      {"composition", T::Integer, "an image's composition class (see show)", "", "", "i.composition", ""},
      {"width", T::Integer, "width in pixels", "", "v.width", "i.width", ""},
      {"height", T::Integer, "height in pixels", "", "v.height", "i.height", ""},
      {"bitrate", T::Integer, "bits per second", "a.bitrate", "v.bitrate", "", ""},
      {"comment", T::Text, "comment or description", "a.description", "v.description", "i.description", ""},
      {"composer", T::Text, "a track's composer", "a.composer", "", "", ""},
      {"modified", T::Date, "the file's modification time when it was imported (UTC)", "x.modificationDate",
       "x.modificationDate", "x.modificationDate", "t.modificationDate"},
      // A photograph's facts.
      {"camera", T::Text, "a photo's camera: EXIF's make and model", "", "", camera, ""},
      {"lens", T::Text, "a photo's lens, read from its EXIF", "", "", "velquin_lens(x.filePath)", ""},
      {"iso", T::Integer, "a photo's ISO speed", "", "", "NULLIF(i.isoSpeedRatings, 0)", ""},
      {"aperture", T::Real, "a photo's f-number (a query takes f/2.8)", "", "", "NULLIF(i.fNumber, 0)", "",
       NumberForm::Aperture},
      {"exposure", T::Real, "a photo's exposure time in seconds (a query takes 1/60)", "", "",
       "NULLIF(i.exposureTime, 0)", "", NumberForm::Exposure},
      {"focal", T::Real, "a photo's focal length in mm (a query takes 35mm), read from its EXIF", "", "",
       "velquin_focal(x.filePath)", "", NumberForm::Focal},
      {"taken", T::Date, "when a photo was taken", "", "", "i.date", ""},
      {"latitude", T::Real, "where a photo was taken: degrees north (a query takes 51.5N)", "", "", "i.gpsLatitude", "",
       NumberForm::Latitude},
      {"longitude", T::Real, "degrees east (a query takes 0.12W)", "", "", "i.gpsLongitude", "", NumberForm::Longitude},
      {"faces", T::Integer, "an image's number of faces (faces:>=2 for groups)", "", "",
       "(SELECT count(*) FROM Faces fc WHERE fc.image_id = i.id)", ""},
  };
  // These rows carry no expressions; buildAlbumsSource writes them itself, so a new album field
  // needs a change in both places, at the same position.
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

// Names are compared exactly, letter case included. The aliases come first, then the album rules,
// so "albumartistname" becomes "albumartist" and, among albums, "artist". A field without a
// counterpart in the scope, such as "track" among albums, gives null.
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

// Each name here must be a field of the same scope's table.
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

// Any kind other than the first three gets the text arm. `condition` becomes SQL as it stands, so
// values belong in placeholders. Leading with the `names` arm gives the result the same column
// names as the full source.
std::string itemsOfKindWhere(const std::string &kind, const std::string &condition) {
  const ItemArms &arms = itemArms();
  const std::string &arm = kind == "audio"   ? arms.audio
                           : kind == "video" ? arms.video
                           : kind == "image" ? arms.image
                                             : arms.text;
  return arms.names + " UNION ALL " + arm + " WHERE " + condition;
}

std::string albumsWithIds(const std::string &idList) { return buildAlbumsSource(idList); }

// A field that sets no form has Seconds by default, integer and text fields included, so the form
// means something only for real fields.
bool parseFieldNumber(const QueryField &field, const std::string &text, double &value) {
  // There is no default label, which lets the compiler warn when a new form is not handled.
  switch (field.form) {
    case NumberForm::Seconds: return parseSeconds(text, value);
    case NumberForm::Exposure: return parseExposure(text, value);
    case NumberForm::Aperture: return parseAperture(text, value);
    case NumberForm::Focal: return parseFocal(text, value);
    case NumberForm::Latitude: return parseDegrees(text, value, true);
    case NumberForm::Longitude: return parseDegrees(text, value, false);
  }
  return false;
}

NumberSpan spanOf(const QueryField &field, double value) {
  switch (field.form) {
    // Durations are whole seconds to a person; 1/60 is stored as
    // 0.016666..., and 1/125 may be 0.008 exactly.
    case NumberForm::Seconds: return {0, 1};
    // The margin grows with the value: 1/60 allows about 0.0005 s either way (0.0162 to 0.0172), 2
    // s allows 0.06. One fixed width could not suit both short and long exposures.
    case NumberForm::Exposure: return {value * 0.03, value * 0.03};
    // Half of the last decimal formatAperture prints, so a printed f-number finds the stored value
    // it was rounded from.
    case NumberForm::Aperture: return {0.05, 0.05};
    // A whole millimetre in all: 35mm covers 34.5 to 35.5.
    case NumberForm::Focal: return {0.5, 0.5};
    case NumberForm::Latitude:
    // Half of the fourth decimal, the last that the formatted degrees show: 51.5 covers 51.49995
    // to 51.50005.
    case NumberForm::Longitude: return {0.00005, 0.00005};
  }
  return {};
}

const char *numberFormWanted(NumberForm form) {
  switch (form) {
    case NumberForm::Seconds: return "a number of seconds or m:ss";
    case NumberForm::Exposure: return "an exposure time such as 1/60 or 2s";
    case NumberForm::Aperture: return "an f-number such as f/2.8";
    case NumberForm::Focal: return "a focal length such as 35mm";
    case NumberForm::Latitude: return "a latitude such as 51.5 or 51.5N";
    case NumberForm::Longitude: return "a longitude such as -0.12 or 0.12W";
  }
  return "a number";
}

std::string fieldList(Scope scope) {
  std::string names;
  for (const QueryField &field : fieldsOf(scope)) names += std::string(names.empty() ? "" : ", ") + field.name;
  return names;
}

}  // namespace velquin::tool
