return {
  ["engineType"] = "TCameraPlayer",
  ["startTask"] = {
    ["event"] = "",
    ["engineType"] = "TGameEvent"
  },
  ["callback"] = {
    ["event"] = "",
    ["engineType"] = "TGameEvent"
  },
  ["endTasks"] = {
    ["event"] = "",
    ["engineType"] = "TGameEvent"
  },
  ["loop"] = "0",
  ["curTrack"] = "",
  ["endTrack"] = "",
  ["trackCounter"] = "10",
  ["tracks"] = {
    ["intro"] = {
      ["curPoint"] = "point_58",
      ["num"] = "0",
      ["name"] = "intro",
      ["pointCounter"] = "50",
      ["endPoint"] = "",
      ["engineType"] = "TCameraTrack",
      ["callback"] = {
        ["event"] = "",
        ["engineType"] = "TGameEvent"
      },
      ["points"] = {
        ["point_55"] = {
          ["directionObj"] = "",
          ["direction"] = {
            ["y"] = "350",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "0",
            ["z"] = "-100"
          },
          ["useVelocity"] = "0",
          ["engineType"] = "TCameraTaskPoint",
          ["callback"] = {
            ["event"] = "",
            ["engineType"] = "TGameEvent"
          },
          ["upvector"] = {
            ["y"] = "0",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "0",
            ["z"] = "1"
          },
          ["moveTime"] = "1.5",
          ["name"] = "point_55",
          ["position"] = {
            ["y"] = "-200",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "1200",
            ["z"] = "200"
          },
          ["speed"] = "100",
          ["useSpline"] = "1",
          ["num"] = "10"
        },
        ["point_54"] = {
          ["directionObj"] = "",
          ["direction"] = {
            ["y"] = "0",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "350",
            ["z"] = "-150"
          },
          ["useVelocity"] = "0",
          ["engineType"] = "TCameraTaskPoint",
          ["callback"] = {
            ["event"] = "",
            ["engineType"] = "TGameEvent"
          },
          ["upvector"] = {
            ["y"] = "0",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "0",
            ["z"] = "1"
          },
          ["moveTime"] = "1.5",
          ["name"] = "point_54",
          ["position"] = {
            ["y"] = "150",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "850",
            ["z"] = "250"
          },
          ["speed"] = "100",
          ["useSpline"] = "1",
          ["num"] = "0"
        },
        ["point_57"] = {
          ["directionObj"] = "",
          ["direction"] = {
            ["y"] = "-350",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "0",
            ["z"] = "-100"
          },
          ["useVelocity"] = "0",
          ["engineType"] = "TCameraTaskPoint",
          ["callback"] = {
            ["event"] = "",
            ["engineType"] = "TGameEvent"
          },
          ["upvector"] = {
            ["y"] = "0",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "0",
            ["z"] = "1"
          },
          ["moveTime"] = "1.5",
          ["name"] = "point_57",
          ["position"] = {
            ["y"] = "500",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "1200",
            ["z"] = "200"
          },
          ["speed"] = "100",
          ["useSpline"] = "1",
          ["num"] = "30"
        },
        ["engineType"] = "TCameraEntryList",
        ["point_58"] = {
          ["directionObj"] = "",
          ["direction"] = {
            ["y"] = "-200",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "300",
            ["z"] = "-150"
          },
          ["useVelocity"] = "0",
          ["engineType"] = "TCameraTaskPoint",
          ["callback"] = {
            ["event"] = "",
            ["engineType"] = "TGameEvent"
          },
          ["upvector"] = {
            ["y"] = "0",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "0",
            ["z"] = "1"
          },
          ["moveTime"] = "1.5",
          ["name"] = "point_58",
          ["position"] = {
            ["y"] = "350",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "900",
            ["z"] = "250"
          },
          ["speed"] = "100",
          ["useSpline"] = "1",
          ["num"] = "40"
        },
        ["point_56"] = {
          ["directionObj"] = "",
          ["direction"] = {
            ["y"] = "0",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "-350",
            ["z"] = "-50"
          },
          ["useVelocity"] = "0",
          ["engineType"] = "TCameraTaskPoint",
          ["callback"] = {
            ["event"] = "",
            ["engineType"] = "TGameEvent"
          },
          ["upvector"] = {
            ["y"] = "0",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "0",
            ["z"] = "1"
          },
          ["moveTime"] = "1.5",
          ["name"] = "point_56",
          ["position"] = {
            ["y"] = "150",
            ["engineType"] = "TGameObjectVectorParam",
            ["x"] = "1550",
            ["z"] = "150"
          },
          ["speed"] = "100",
          ["useSpline"] = "1",
          ["num"] = "20"
        }
      }
    },
    ["engineType"] = "TCameraEntryList"
  },
  ["newCallback"] = {
    ["event"] = "camera.callback()",
    ["engineType"] = "TGameEvent"
  },
  ["doTask"] = {
    ["onDone"] = {
      ["event"] = "",
      ["engineType"] = "TGameEvent"
    },
    ["engineType"] = "TCameraTaskPoint2"
  }
}
