      *> Writes three records of one field of each storage form that the
      *> write tests store through the table cursor (zoned with every sign
      *> placement, packed, binary, a date, text, a small fraction), so
      *> that the tests can compare the bytes brindle holds after the
      *> writes with the bytes a COBOL program writes for the same values.
      *> Run by ./generate; its output files are committed.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORLA-WRITES.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT WRITES-FILE ASSIGN TO "writes.dat"
               ORGANIZATION RECORD SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  WRITES-FILE.
       01  WRITES-REC.
           05 W-KEY    PIC 9(4).
           05 W-ZTRL   PIC S9(5)V99.
           05 W-ZLSEP  PIC S9(3) SIGN LEADING SEPARATE.
           05 W-ZTSEP  PIC S9(3) SIGN TRAILING SEPARATE.
           05 W-ZLEAD  PIC S9(3) SIGN LEADING.
           05 W-PSGN   PIC S9(7)V99 COMP-3.
           05 W-PUNS   PIC 9(5) COMP-3.
           05 W-BSGN   PIC S9(9) COMP.
           05 W-BUNS   PIC 9(4) COMP.
           05 W-DATE   PIC 9(8).
           05 W-TEXT   PIC X(10).
           05 W-RATE   PIC 9V9(5).
       PROCEDURE DIVISION.
           OPEN OUTPUT WRITES-FILE.
           MOVE 1 TO W-KEY.
           MOVE -123.45 TO W-ZTRL.
           MOVE -7 TO W-ZLSEP.
           MOVE 42 TO W-ZTSEP.
           MOVE -305 TO W-ZLEAD.
           MOVE -1234567.89 TO W-PSGN.
           MOVE 54321 TO W-PUNS.
           MOVE -123456789 TO W-BSGN.
           MOVE 9999 TO W-BUNS.
           MOVE 20261215 TO W-DATE.
           MOVE "alpha" TO W-TEXT.
           MOVE 0.00005 TO W-RATE.
           WRITE WRITES-REC.
           MOVE 2 TO W-KEY.
           MOVE 98765.43 TO W-ZTRL.
           MOVE 7 TO W-ZLSEP.
           MOVE -42 TO W-ZTSEP.
           MOVE 305 TO W-ZLEAD.
           MOVE 1234567.89 TO W-PSGN.
           MOVE 0 TO W-PUNS.
           MOVE 123456789 TO W-BSGN.
           MOVE 0 TO W-BUNS.
           MOVE 19990131 TO W-DATE.
           MOVE "O'Brien" TO W-TEXT.
           MOVE 1.23456 TO W-RATE.
           WRITE WRITES-REC.
           MOVE 3 TO W-KEY.
           MOVE -0.01 TO W-ZTRL.
           MOVE 0 TO W-ZLSEP.
           MOVE 0 TO W-ZTSEP.
           MOVE -1 TO W-ZLEAD.
           MOVE -0.01 TO W-PSGN.
           MOVE 1 TO W-PUNS.
           MOVE -1 TO W-BSGN.
           MOVE 1 TO W-BUNS.
           MOVE 20000229 TO W-DATE.
           MOVE SPACES TO W-TEXT.
           MOVE 0.00001 TO W-RATE.
           WRITE WRITES-REC.
           CLOSE WRITES-FILE.
           STOP RUN.
