V["curSave"]=""
V["numberSaves"]="0"
V["PlayerName"]="Pilot"
