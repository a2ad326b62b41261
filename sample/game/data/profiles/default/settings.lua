-- The settings every new profile starts from.
return {
  ["curSave"] = "",
  ["numberSaves"] = "0",
  ["saves"] = {},
  ["profiles"] = {},
  ["userData"] = {},
  ["newSaveData"] = {
    ["name"] = "",
    ["mission"] = "0",
    ["intermission"] = "0",
    ["missionDescription"] = "",
    ["missionName"] = "",
    ["missionId"] = "",
  },
  ["PlayerName"] = "Pilot",
}
