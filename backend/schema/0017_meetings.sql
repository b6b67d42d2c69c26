-- Meetings: the meeting rows, their invited participants with each one's RSVP and attendance,
-- the agenda and the minutes.
--
-- Every child row names its meeting and the meeting's association together (composite keys),
-- so a row can never point at another association's meeting or participant, whatever its
-- writer sends. Start and end are stored in UTC; the client converts them from the meeting's
-- IANA zone.

-- Meetings ------------------------------------------------------------------------------------------

create table public.meetings (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  title text,
  description text,
  category text,
  status text not null default 'draft',
  venue_type text,
  visibility text,
  priority text,
  start_at timestamptz,
  end_at timestamptz,
  timezone text,
  host_name text,
  host_role_label text,
  venue_name text,
  location text,
  meeting_link text,
  color_start text,
  color_end text,
  rsvp_required boolean not null default true,
  guests_allowed boolean not null default false,
  weather_note text,
  host_notes text,
  reminder_type text,
  repeat_type text,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meetings_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint meetings_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint meetings_status_check
    check (status in ('draft', 'upcoming', 'live', 'completed', 'cancelled')),
  constraint meetings_schedule_check check (end_at is null or start_at is null or end_at > start_at),
  constraint meetings_sizes check (
    coalesce(length(title), 0) <= 200 and coalesce(length(description), 0) <= 5000
    and coalesce(length(category), 0) <= 60 and coalesce(length(venue_type), 0) <= 60
    and coalesce(length(visibility), 0) <= 60 and coalesce(length(priority), 0) <= 60
    and coalesce(length(timezone), 0) <= 64 and coalesce(length(host_name), 0) <= 200
    and coalesce(length(host_role_label), 0) <= 200 and coalesce(length(venue_name), 0) <= 200
    and coalesce(length(location), 0) <= 500 and coalesce(length(meeting_link), 0) <= 2000
    and coalesce(length(color_start), 0) <= 16 and coalesce(length(color_end), 0) <= 16
    and coalesce(length(weather_note), 0) <= 500 and coalesce(length(host_notes), 0) <= 5000
    and coalesce(length(reminder_type), 0) <= 60 and coalesce(length(repeat_type), 0) <= 60),
  constraint meetings_id_association_key unique (id, association_id)
);
create index meetings_association_start_idx on public.meetings (association_id, start_at);
create index meetings_open_schedule_idx on public.meetings (association_id, status)
  where status in ('upcoming', 'live');

-- Participants --------------------------------------------------------------------------------------

create table public.meeting_participants (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  user_id uuid,
  role text,
  display_name text,
  email text,
  invited_at timestamptz default now(),
  created_at timestamptz not null default now(),
  constraint meeting_participants_meeting_fkey foreign key (meeting_id, association_id)
    references public.meetings (id, association_id) on delete cascade,
  constraint meeting_participants_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint meeting_participants_sizes check (
    coalesce(length(role), 0) <= 60 and coalesce(length(display_name), 0) <= 200
    and coalesce(length(email), 0) <= 254),
  constraint meeting_participants_key unique (id, meeting_id, association_id)
);
create unique index meeting_participants_meeting_user_key
  on public.meeting_participants (meeting_id, user_id) where user_id is not null;
create index meeting_participants_association_user_idx
  on public.meeting_participants (association_id, user_id);

-- RSVPs: one per participant ------------------------------------------------------------------------

create table public.meeting_rsvp (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  participant_id uuid not null,
  meeting_id uuid not null,
  status text not null default 'pending',
  responded_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_rsvp_participant_id_key unique (participant_id),
  constraint meeting_rsvp_participant_fkey foreign key (participant_id, meeting_id, association_id)
    references public.meeting_participants (id, meeting_id, association_id) on delete cascade,
  constraint meeting_rsvp_status_check
    check (status in ('going', 'maybe', 'notAttending', 'pending'))
);
create index meeting_rsvp_meeting_idx on public.meeting_rsvp (meeting_id);

-- Attendance: at most one row per meeting and participant ------------------------------------------

create table public.meeting_attendance (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  participant_id uuid not null,
  member_id uuid,
  status text not null default 'pending',
  arrived_at timestamptz,
  marked_by uuid,
  check_in_method text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_attendance_meeting_participant_key unique (meeting_id, participant_id),
  constraint meeting_attendance_participant_fkey
    foreign key (participant_id, meeting_id, association_id)
    references public.meeting_participants (id, meeting_id, association_id) on delete cascade,
  constraint meeting_attendance_member_id_fkey foreign key (member_id)
    references public.users (id) on delete set null,
  constraint meeting_attendance_marked_by_fkey foreign key (marked_by)
    references public.users (id) on delete set null,
  constraint meeting_attendance_status_check
    check (status in ('present', 'absent', 'late', 'pending')),
  constraint meeting_attendance_sizes check (coalesce(length(check_in_method), 0) <= 20)
);
create index meeting_attendance_member_idx on public.meeting_attendance (member_id);
create index meeting_attendance_association_participant_idx
  on public.meeting_attendance (association_id, participant_id);

-- Agenda ----------------------------------------------------------------------------------------

create table public.meeting_agenda_items (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  title text,
  position integer not null default 0,
  description text,
  duration_minutes integer,
  presenter_name text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_agenda_items_meeting_fkey foreign key (meeting_id, association_id)
    references public.meetings (id, association_id) on delete cascade,
  constraint meeting_agenda_items_sizes check (
    coalesce(length(title), 0) <= 300 and coalesce(length(description), 0) <= 5000
    and coalesce(length(presenter_name), 0) <= 200
    and (duration_minutes is null or duration_minutes between 0 and 1440)
    and position between 0 and 10000)
);
create index meeting_agenda_items_meeting_idx
  on public.meeting_agenda_items (meeting_id, position);

-- Minutes: one record per meeting -------------------------------------------------------------------

create table public.meeting_minutes (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  meeting_id uuid not null,
  summary text,
  decisions jsonb not null default '[]',
  action_items jsonb not null default '[]',
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint meeting_minutes_meeting_id_key unique (meeting_id),
  constraint meeting_minutes_meeting_fkey foreign key (meeting_id, association_id)
    references public.meetings (id, association_id) on delete cascade,
  constraint meeting_minutes_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint meeting_minutes_shape check (
    jsonb_typeof(decisions) = 'array' and jsonb_typeof(action_items) = 'array'
    and coalesce(length(summary), 0) <= 20000
    and octet_length(decisions::text) <= 50000 and octet_length(action_items::text) <= 50000)
);
create index meeting_minutes_association_updated_idx
  on public.meeting_minutes (association_id, updated_at desc);
