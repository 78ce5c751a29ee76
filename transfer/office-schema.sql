-- The tables of the office database GEObüro SQL that the program reads and writes, with
-- the columns it uses, as a SQLite database (the embedded office database and the tests).
-- Identifiers are those of the product; "ID INTEGER PRIMARY KEY AUTOINCREMENT" stands for its
-- identity columns, which never give a new row the id of a deleted one.

CREATE TABLE GBTitel (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(48));
CREATE TABLE GBKonto (ID INTEGER PRIMARY KEY AUTOINCREMENT, Kurzname VARCHAR(8));
CREATE TABLE GBAdresse (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Kurzname VARCHAR(64), Firma VARCHAR(130), Anrede VARCHAR(24),
  [#PAnrede] INTEGER, [#PAnrede#PAnrede2] INTEGER,
  [#Titel] INTEGER, [#Titel#Titel2] INTEGER,
  Vorname VARCHAR(64), Vorname2 VARCHAR(64), Nachname VARCHAR(64), Nachname2 VARCHAR(64),
  Strasse VARCHAR(48), Hausnr VARCHAR(64), PLZ VARCHAR(8), Ort VARCHAR(64),
  Postfach VARCHAR(8), PostfachPLZ VARCHAR(8), PostfachOrt VARCHAR(64),
  GebDatum DATE, GebName VARCHAR(32), Abteilung VARCHAR(64),
  [#Konto] INTEGER, archiviert INTEGER DEFAULT 0, dauernd INTEGER DEFAULT 0, Notizen TEXT);
CREATE TABLE GBAdresseKommunikation (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, [#Adresse] INTEGER, Typ INTEGER, Wert VARCHAR(64),
  [_Wert] VARCHAR(64), Sortierung INTEGER);
CREATE TABLE GBAdresseWortIndex (ID INTEGER PRIMARY KEY AUTOINCREMENT, [#Adresse] INTEGER, Wort VARCHAR(64));
CREATE TABLE GBAdresstyp (ID INTEGER PRIMARY KEY AUTOINCREMENT, Kurzname VARCHAR(16), Name VARCHAR(64), Sortierung INTEGER);
CREATE TABLE GBFlurstücksinfo (ID INTEGER PRIMARY KEY AUTOINCREMENT, Kurzname VARCHAR(16), Name VARCHAR(64));
CREATE TABLE GBAuftrag (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, Nummer VARCHAR(32), Abschnitt VARCHAR(16), Abschnittname VARCHAR(64),
  Lage VARCHAR(255), Betreff VARCHAR(255), Rechtswert FLOAT, Hochwert FLOAT,
  archiviert INTEGER DEFAULT 0);
CREATE TABLE GBAuftragsliste (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(64));
CREATE TABLE GBAuftragAuftragsliste (ID INTEGER PRIMARY KEY AUTOINCREMENT, [#Auftrag] INTEGER, [#Auftragsliste] INTEGER);
CREATE TABLE GBAuftragAdresse (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, [#Adresse] INTEGER, [#Auftrag] INTEGER, [#Adresstyp] INTEGER,
  Bemerkung TEXT, GMLID VARCHAR(32), ONR VARCHAR(50));
CREATE TABLE GBGemarkungsGemeinde (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(100));
CREATE TABLE GBGemarkung (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(32), [#GemarkungsGemeinde] INTEGER, Schlüssel VARCHAR(8));
CREATE TABLE GBAuftragGemarkung (
  ID INTEGER PRIMARY KEY AUTOINCREMENT, [#Gemarkung] INTEGER, [#Adresse] INTEGER, [#Auftrag] INTEGER,
  Flur VARCHAR(16), Flurstück VARCHAR(64), [#Flurstücksinfo] INTEGER, Buchfläche FLOAT,
  Flurstückslage VARCHAR(500), Buchungsblattkennzeichen VARCHAR(50), Rechtswert FLOAT,
  Hochwert FLOAT, BaulastNr VARCHAR(500), Nutzungsart VARCHAR(500), Grundbuchblatt VARCHAR(50),
  BuchungsNr VARCHAR(10), GMLID VARCHAR(32));
CREATE TABLE GBParameter (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(64), Wert TEXT);

-- The look-ups and deletes of the write by address, job and parcel.
CREATE INDEX IF NOT EXISTS GBAdresseWortIndex_Adresse ON GBAdresseWortIndex ([#Adresse]);
CREATE INDEX IF NOT EXISTS GBAdresseKommunikation_Adresse ON GBAdresseKommunikation ([#Adresse], Typ);
CREATE INDEX IF NOT EXISTS GBAuftragAdresse_Adresse ON GBAuftragAdresse ([#Adresse], [#Auftrag]);
CREATE INDEX IF NOT EXISTS GBAuftragAdresse_Auftrag ON GBAuftragAdresse ([#Auftrag]);
CREATE INDEX IF NOT EXISTS GBAuftragAdresse_GMLID ON GBAuftragAdresse (GMLID);
CREATE INDEX IF NOT EXISTS GBAuftragGemarkung_Flurstueck ON GBAuftragGemarkung ([#Auftrag], [#Gemarkung], Flurstück);
CREATE INDEX IF NOT EXISTS GBGemarkung_Schluessel ON GBGemarkung (Schlüssel);
