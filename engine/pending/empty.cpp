// Keeps the engine library from being empty until its first module lands.
