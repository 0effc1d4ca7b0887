      *> Writes the multi-record example of Orla: one file of 40-byte
      *> records whose REC-TYPE tells the layout of the rest: C for a
      *> customer, O for an order, P and Q for payments, anything else
      *> for a free text. Fixed-length records (RECORD SEQUENTIAL), ready
      *> for "brindle load"; every run writes the same bytes.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. MIXED-DATA.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT MIXED-FILE ASSIGN TO "mixed.dat"
               ORGANIZATION RECORD SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  MIXED-FILE.
       01  MIXED-REC.
           05 REC-KEY          PIC 9(5).
           05 REC-TYPE         PIC X.
           05 REC-BODY         PIC X(34).
           05 CUS-BODY REDEFINES REC-BODY.
              10 CUS-NAME      PIC X(20).
              10 CUS-CITY      PIC X(14).
           05 ORD-BODY REDEFINES REC-BODY.
              10 ORD-AMOUNT    PIC 9(7)V99.
              10 ORD-STATUS    PIC X.
              10 ORD-NOTE      PIC X(24).
           05 PAY-BODY REDEFINES REC-BODY.
              10 PAY-AMOUNT    PIC S9(5)V99 COMP-3.
              10 PAY-METHOD    PIC X(10).
              10 FILLER        PIC X(20).
       WORKING-STORAGE SECTION.
       01  N                   PIC 99.
       01  T                   PIC 9.
       01  TYPES               PIC X(5) VALUE "COPQX".
       PROCEDURE DIVISION.
           OPEN OUTPUT MIXED-FILE
           PERFORM VARYING N FROM 1 BY 1 UNTIL N > 15
               MOVE SPACES TO MIXED-REC
               COMPUTE REC-KEY = N * 20
               COMPUTE T = FUNCTION MOD(N - 1, 5) + 1
               MOVE TYPES(T:1) TO REC-TYPE
               EVALUATE REC-TYPE
                   WHEN "C"
                       STRING "Customer " N DELIMITED BY SIZE
                           INTO CUS-NAME
                       MOVE "Dublin" TO CUS-CITY
                   WHEN "O"
                       COMPUTE ORD-AMOUNT = N * 100.25
                       MOVE "S" TO ORD-STATUS
                       STRING "Order " N DELIMITED BY SIZE
                           INTO ORD-NOTE
                   WHEN "P"
                   WHEN "Q"
                       COMPUTE PAY-AMOUNT = N * -12.34
                       MOVE "CARD" TO PAY-METHOD
                   WHEN OTHER
                       STRING "Free text " N DELIMITED BY SIZE
                           INTO REC-BODY
               END-EVALUATE
               WRITE MIXED-REC
           END-PERFORM
           CLOSE MIXED-FILE
           STOP RUN.
