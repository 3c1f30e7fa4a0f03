// A module with no sources yet.
