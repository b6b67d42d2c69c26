-- Voting: votes with their options, candidates and eligibility rules, the ballots, the counted
-- results and the audit trail.
--
-- Who may see a vote is decided here (kelmar.can_see_vote): a voting manager of its association
-- sees every vote, anyone else a vote that is not a draft and for which they are eligible. Only
-- voting managers write votes and their child rows. Ballots live in a private table: the view
-- vote_responses gives each viewer their own ballot whole and other ballots without what the
-- viewer may not know (selections before results may be seen; on anonymous votes the voter and
-- the times), and vote_voters gives managers who voted, without what they chose. Status
-- advances by the schedule run on the server (kelmar.advance_vote_status), never in a reader's
-- session.
--
-- Every child row names its vote and the vote's association together (composite keys), so a
-- row can never point at another association's vote.

-- Votes ------------------------------------------------------------------------------------------

create table public.votes (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  created_by uuid,
  title text not null default '',
  description text,
  type text,
  status text not null default 'draft',
  option_mode text,
  vote_method text,
  audience text,
  result_visibility text default 'visibleAfterClose',
  reminder_schedule text default 'oneDayBefore',
  category text default 'Governance',
  start_at timestamptz,
  end_at timestamptz,
  timezone text default 'Africa/Lagos',
  linked_meeting_id uuid,
  linked_meeting_title text,
  linked_agenda_item_id uuid,
  linked_agenda_item_title text,
  is_anonymous boolean not null default false,
  one_vote_per_member boolean not null default true,
  allow_vote_editing boolean not null default false,
  quorum_required boolean not null default false,
  minimum_turnout_percent integer not null default 50,
  cover_image_url text,
  admin_notes text,
  requires_active_membership boolean not null default false,
  requires_attendance boolean not null default false,
  requires_dues_compliance boolean not null default false,
  requires_branch_eligibility boolean not null default false,
  published_at timestamptz,
  closed_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint votes_id_association_key unique (id, association_id),
  constraint votes_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint votes_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint votes_linked_meeting_fkey foreign key (linked_meeting_id, association_id)
    references public.meetings (id, association_id) on delete set null (linked_meeting_id),
  constraint votes_linked_agenda_item_fkey foreign key (linked_agenda_item_id)
    references public.meeting_agenda_items (id) on delete set null,
  constraint votes_status_check check (
    status in ('draft', 'scheduled', 'active', 'closed', 'archived', 'cancelled')),
  constraint votes_sizes check (
    length(title) <= 300 and coalesce(length(description), 0) <= 10000
    and coalesce(length(type), 0) <= 40 and coalesce(length(option_mode), 0) <= 40
    and coalesce(length(vote_method), 0) <= 40 and coalesce(length(audience), 0) <= 40
    and coalesce(length(result_visibility), 0) <= 40
    and coalesce(length(reminder_schedule), 0) <= 40
    and coalesce(length(category), 0) <= 200 and coalesce(length(timezone), 0) <= 64
    and coalesce(length(linked_meeting_title), 0) <= 300
    and coalesce(length(linked_agenda_item_title), 0) <= 300
    and coalesce(length(cover_image_url), 0) <= 2000
    and coalesce(length(admin_notes), 0) <= 10000
    and minimum_turnout_percent between -100000 and 100000)
);
create index votes_association_created_idx on public.votes (association_id, created_at desc);
create index votes_linked_meeting_idx on public.votes (linked_meeting_id)
  where linked_meeting_id is not null;
-- The status job looks only at open votes: one index per moment it compares.
create index votes_due_close_idx on public.votes (end_at) where status in ('scheduled', 'active');
create index votes_due_open_idx on public.votes (start_at) where status = 'scheduled';

-- Options, candidates, eligibility rules ---------------------------------------------------------

create table public.vote_options (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  vote_id uuid not null,
  label text,
  description text,
  order_index integer not null default 0,
  created_at timestamptz not null default now(),
  constraint vote_options_vote_fkey foreign key (vote_id, association_id)
    references public.votes (id, association_id) on delete cascade,
  constraint vote_options_sizes check (
    coalesce(length(label), 0) <= 500 and coalesce(length(description), 0) <= 5000
    and order_index between 0 and 10000)
);
create index vote_options_vote_idx on public.vote_options (vote_id, order_index);

create table public.vote_candidates (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  vote_id uuid not null,
  name text,
  position_title text,
  short_bio text,
  statement text,
  avatar_url text,
  order_index integer not null default 0,
  is_approved boolean not null default true,
  created_at timestamptz not null default now(),
  constraint vote_candidates_vote_fkey foreign key (vote_id, association_id)
    references public.votes (id, association_id) on delete cascade,
  constraint vote_candidates_sizes check (
    coalesce(length(name), 0) <= 300 and coalesce(length(position_title), 0) <= 300
    and coalesce(length(short_bio), 0) <= 5000 and coalesce(length(statement), 0) <= 10000
    and coalesce(length(avatar_url), 0) <= 2000 and order_index between 0 and 10000)
);
create index vote_candidates_vote_idx on public.vote_candidates (vote_id, order_index);

create table public.vote_eligibility_rules (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  vote_id uuid not null,
  audience text,
  requires_active_membership boolean not null default false,
  requires_attendance boolean not null default false,
  requires_dues_compliance boolean not null default false,
  requires_branch_eligibility boolean not null default false,
  selected_member_id uuid,
  sort_order integer not null default 0,
  constraint vote_eligibility_rules_vote_fkey foreign key (vote_id, association_id)
    references public.votes (id, association_id) on delete cascade,
  constraint vote_eligibility_rules_member_fkey foreign key (selected_member_id)
    references public.users (id) on delete cascade,
  constraint vote_eligibility_rules_sizes check (
    coalesce(length(audience), 0) <= 40 and sort_order between 0 and 100000)
);
create index vote_eligibility_rules_vote_idx
  on public.vote_eligibility_rules (vote_id, selected_member_id);

-- Ballots (private), results, audit --------------------------------------------------------------

create table public.vote_ballots (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  vote_id uuid not null,
  voter_user_id uuid not null,
  selected_option_ids uuid[] not null default '{}',
  selected_candidate_ids uuid[] not null default '{}',
  ranking uuid[] not null default '{}',
  responded_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint vote_ballots_vote_voter_key unique (vote_id, voter_user_id),
  constraint vote_ballots_vote_fkey foreign key (vote_id, association_id)
    references public.votes (id, association_id) on delete cascade,
  constraint vote_ballots_voter_fkey foreign key (voter_user_id)
    references public.users (id) on delete cascade
);

create table public.vote_results (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  vote_id uuid not null,
  result_type text not null,
  reference_id uuid not null,
  label text,
  vote_count integer not null default 0,
  percentage numeric not null default 0,
  rank_index integer not null,
  is_winner boolean not null default false,
  created_at timestamptz not null default now(),
  constraint vote_results_vote_fkey foreign key (vote_id, association_id)
    references public.votes (id, association_id) on delete cascade,
  constraint vote_results_type_check check (result_type in ('option', 'candidate'))
);
create index vote_results_vote_idx on public.vote_results (vote_id, rank_index);

create table public.vote_audit_logs (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  vote_id uuid not null,
  actor_user_id uuid,
  actor_name text,
  action text not null,
  description text,
  severity text not null default 'info',
  created_at timestamptz not null default now(),
  constraint vote_audit_logs_vote_fkey foreign key (vote_id, association_id)
    references public.votes (id, association_id) on delete cascade,
  constraint vote_audit_logs_actor_fkey foreign key (actor_user_id)
    references public.users (id) on delete set null,
  constraint vote_audit_logs_sizes check (
    length(action) <= 40 and coalesce(length(actor_name), 0) <= 300
    and coalesce(length(description), 0) <= 2000 and length(severity) <= 20)
);
create index vote_audit_logs_vote_idx on public.vote_audit_logs (vote_id, created_at desc);

-- Who may see what --------------------------------------------------------------------------------

-- Whether an audience admits an active member of the vote's association with `role_slug`
-- (compared exactly) who is or is not among the hand-picked members (nobody when none is
-- picked).
create or replace function kelmar.audience_admits(p_audience text, p_role_slug text,
                                                  p_picked boolean) returns boolean
language sql immutable set search_path = '' as $$
  select case coalesce(p_audience, 'allMembers')
           when 'executivesOnly' then
             coalesce(p_role_slug in ('assoc_admin', 'secretary', 'treasurer', 'super_admin'), false)
           when 'committeeMembers' then
             coalesce(p_role_slug in ('assoc_admin', 'secretary', 'treasurer', 'super_admin'), false)
           when 'selectedMembers' then p_picked
           else true
         end
$$;

-- Whether `u` may vote on `v` by its audience: an active user of the vote's association whom
-- the audience admits.
create or replace function kelmar.is_vote_eligible(v uuid, u uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1
    from public.votes x
    join public.users m on m.id = u and m.association_id = x.association_id and m.is_active
    where x.id = v
      and kelmar.audience_admits(x.audience, m.role_slug,
                                 exists (select 1 from public.vote_eligibility_rules r
                                         where r.vote_id = v and r.selected_member_id = u)))
$$;

-- The eligible members of a vote (notices), in one pass over the association's members.
create or replace function kelmar.vote_eligible_user_ids(v uuid) returns setof uuid
language sql stable security definer set search_path = '' as $$
  select m.id
  from public.votes x
  join public.users m on m.association_id = x.association_id and m.is_active
  left join (select distinct r.selected_member_id from public.vote_eligibility_rules r
             where r.vote_id = v) p on p.selected_member_id = m.id
  where x.id = v
    and kelmar.audience_admits(x.audience, m.role_slug, p.selected_member_id is not null)
$$;

create or replace function kelmar.can_see_vote(v uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select kelmar.is_voting_manager(x.association_id)
                          or (x.status <> 'draft' and kelmar.is_vote_eligible(v, auth.uid()))
                   from public.votes x where x.id = v), false)
$$;

-- Whether the caller may see a vote's outcome: managers always; others by the vote's result
-- visibility, "after close" counting a window that has ended before the job has closed it.
create or replace function kelmar.may_see_results(v uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select kelmar.can_see_vote(v)
                          and (kelmar.is_voting_manager(x.association_id)
                               or x.result_visibility = 'visibleImmediately'
                               or (coalesce(x.result_visibility, 'visibleAfterClose')
                                     = 'visibleAfterClose'
                                   and (x.status in ('closed', 'archived', 'cancelled')
                                        or (x.status in ('scheduled', 'active')
                                            and x.end_at <= now()))))
                   from public.votes x where x.id = v), false)
$$;

revoke execute on function kelmar.audience_admits(text, text, boolean) from public;
grant execute on function kelmar.audience_admits(text, text, boolean)
  to anon, authenticated, service_role;
revoke execute on function kelmar.is_vote_eligible(uuid, uuid), kelmar.vote_eligible_user_ids(uuid),
  kelmar.can_see_vote(uuid), kelmar.may_see_results(uuid) from public;
grant execute on function kelmar.is_vote_eligible(uuid, uuid), kelmar.can_see_vote(uuid),
  kelmar.may_see_results(uuid) to anon, authenticated, service_role;
grant execute on function kelmar.vote_eligible_user_ids(uuid) to service_role;

-- The n-th (n > 0) or the last (n = 0) Sunday of month m of year y, at hour h.
create or replace function kelmar.vote_zone_sunday(y integer, m integer, n integer, h integer)
returns timestamp
language sql immutable set search_path = '' as $$
  select case when n > 0 then
           f + make_interval(days => ((7 - extract(dow from f)::integer) % 7) + 7 * (n - 1))
         else
           l - make_interval(days => extract(dow from l)::integer)
         end
  from (select make_timestamp(y, m, 1, h, 0, 0) as f,
               make_timestamp(y, m, 1, h, 0, 0) + interval '1 month' - interval '1 day' as l) s
$$;

-- The vote's zone (the client's fixed table of sixteen zones, any other id one hour ahead):
-- seconds added to UTC on the zone's clock at wall-clock reading `r`.
create or replace function kelmar.vote_zone_offset(p_zone text, r timestamp) returns integer
language plpgsql immutable set search_path = '' as $$
declare
  v_std integer;
  v_dst integer;
  v_rule text;
  y integer := extract(year from r)::integer;
  v_from timestamp;
  v_to timestamp;
begin
  select s, d, u into v_std, v_dst, v_rule from (values
    ('UTC', 0, null::integer, null::text), ('Europe/London', 0, 3600, 'eu'),
    ('Europe/Paris', 3600, 7200, 'eu'), ('America/New_York', -18000, -14400, 'na'),
    ('America/Chicago', -21600, -18000, 'na'), ('America/Denver', -25200, -21600, 'na'),
    ('America/Los_Angeles', -28800, -25200, 'na'), ('Africa/Lagos', 3600, null, null),
    ('Africa/Johannesburg', 7200, null, null), ('Europe/Moscow', 10800, null, null),
    ('Asia/Dubai', 14400, null, null), ('Asia/Kolkata', 19800, null, null),
    ('Asia/Shanghai', 28800, null, null), ('Asia/Tokyo', 32400, null, null),
    ('Australia/Sydney', 36000, 39600, 'syd'), ('Pacific/Auckland', 43200, 46800, 'akl'))
    z(id, s, d, u) where z.id = p_zone;
  if not found then
    return 3600;
  end if;
  if v_rule is null then
    return v_std;
  end if;
  if v_rule = 'eu' then
    v_from := kelmar.vote_zone_sunday(y, 3, 0, 1);
    v_to := kelmar.vote_zone_sunday(y, 10, 0, 1);
    return case when r >= v_from and r < v_to then v_dst else v_std end;
  elsif v_rule = 'na' then
    v_from := kelmar.vote_zone_sunday(y, 3, 2, 2);
    v_to := kelmar.vote_zone_sunday(y, 11, 1, 2);
    return case when r >= v_from and r < v_to then v_dst else v_std end;
  elsif v_rule = 'syd' then
    v_from := kelmar.vote_zone_sunday(y, 10, 1, 2);
    v_to := kelmar.vote_zone_sunday(y, 4, 1, 3);
  else
    v_from := kelmar.vote_zone_sunday(y, 9, 0, 2);
    v_to := kelmar.vote_zone_sunday(y, 4, 1, 3);
  end if;
  return case when r >= v_from or r < v_to then v_dst else v_std end;
end
$$;

-- The first moment of the day that a moment falls on in the vote's zone.
create or replace function kelmar.vote_zone_day_start(p_zone text, p_moment timestamptz)
returns timestamptz
language plpgsql immutable set search_path = '' as $$
declare
  v_utc timestamp := p_moment at time zone 'UTC';
  v_reading timestamp;
  v_day timestamp;
begin
  v_reading := v_utc + make_interval(secs => kelmar.vote_zone_offset(p_zone,
                 v_utc + make_interval(secs => kelmar.vote_zone_offset(p_zone, v_utc))));
  v_day := date_trunc('day', v_reading);
  return (v_day - make_interval(secs => kelmar.vote_zone_offset(p_zone, v_day))) at time zone 'UTC';
end
$$;

-- A user's name as the voting trail shows it.
create or replace function kelmar.vote_actor_name(u uuid) returns text
language sql stable security definer set search_path = '' as $$
  select coalesce(nullif(btrim(coalesce(x.first_name, '') || ' ' || coalesce(x.last_name, '')), ''),
                  nullif(btrim(x.email), ''), nullif(btrim(s.display_name), ''),
                  nullif(btrim(s.email), ''), 'Association user')
  from (select 1) one
  left join public.users x on x.id = u
  left join public.super_admins s on s.auth_user_id = u
$$;

-- The caller as a member id (staff have no users row: none).
create or replace function kelmar.vote_member_id() returns uuid
language sql stable security definer set search_path = '' as $$
  select u.id from public.users u where u.id = auth.uid()
$$;

create or replace function kelmar.holds_ballot(v uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.vote_ballots b
                 where b.vote_id = v and b.voter_user_id = auth.uid())
$$;

revoke execute on function kelmar.vote_zone_sunday(integer, integer, integer, integer),
  kelmar.vote_zone_offset(text, timestamp), kelmar.vote_zone_day_start(text, timestamptz),
  kelmar.vote_actor_name(uuid), kelmar.holds_ballot(uuid), kelmar.vote_member_id() from public;
grant execute on function kelmar.vote_zone_sunday(integer, integer, integer, integer),
  kelmar.vote_zone_offset(text, timestamp), kelmar.vote_zone_day_start(text, timestamptz),
  kelmar.vote_actor_name(uuid), kelmar.holds_ballot(uuid), kelmar.vote_member_id()
  to anon, authenticated, service_role;

-- Guards ----------------------------------------------------------------------------------------
-- The trigger functions run as the caller, so that kelmar.is_client_request() tells a client's
-- write from the server's; what they must read beyond the caller's rights goes through the
-- owner-run helpers below.

create or replace function kelmar.agenda_item_in_meeting(i uuid, m uuid, a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.meeting_agenda_items x
                 where x.id = i and x.meeting_id = m and x.association_id = a)
$$;

create or replace function kelmar.vote_has_ballots(v uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.vote_ballots b where b.vote_id = v)
$$;

-- The anonymous form of a ballot's audit entry and its activity entry, written by the owner
-- (the activity log takes only entries in the caller's own name from clients).
create or replace function kelmar.vote_anonymous_ballot_entry(v uuid, p_action text,
                                                              p_severity text, p_at timestamptz)
returns timestamptz
language plpgsql security definer set search_path = '' as $$
declare
  v_vote public.votes;
  v_day timestamptz;
  v_description text := case p_action when 'voted' then 'A ballot was submitted.'
                                      else 'A submitted ballot was updated.' end;
begin
  select * into v_vote from public.votes x where x.id = v;
  v_day := kelmar.vote_zone_day_start(coalesce(v_vote.timezone, 'Africa/Lagos'), p_at);
  insert into public.activity_logs (association_id, user_id, user_name, action, entity_type,
                                    entity_id, entity_name, description, metadata, icon_type,
                                    severity, created_at)
  values (v_vote.association_id, null, 'Anonymous voter', 'update', 'election', v::text,
          v_vote.title, v_description,
          jsonb_build_object('vote_id', v, 'vote_audit_action', p_action), 'election',
          coalesce(p_severity, 'info'), v_day);
  return v_day;
end
$$;

create or replace function kelmar.vote_is_anonymous(v uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select x.is_anonymous from public.votes x where x.id = v), false)
$$;

-- A client's vote is written in its writer's name; its association never changes; an agenda
-- item must be one of the linked meeting's.
create or replace function kelmar.votes_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.created_by := kelmar.vote_member_id();
    if tg_op = 'UPDATE' then
      if new.association_id is distinct from old.association_id then
        raise exception 'association_id cannot change' using errcode = '42501';
      end if;
      new.created_at := old.created_at;
    end if;
  end if;
  if new.linked_agenda_item_id is not null
     and not kelmar.agenda_item_in_meeting(new.linked_agenda_item_id, new.linked_meeting_id,
                                           new.association_id) then
    raise exception 'the agenda item is not one of the linked meeting''s' using errcode = '23503';
  end if;
  return new;
end
$$;
create trigger votes_30_guard before insert or update on public.votes
  for each row execute function kelmar.votes_guard();

-- Once a ballot names them, a vote's options and candidates stay as they are: a ballot's ids
-- must keep naming what the voter chose.
create or replace function kelmar.vote_choices_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request()
     and kelmar.vote_has_ballots(case when tg_op = 'INSERT' then new.vote_id
                                      else old.vote_id end) then
    raise exception 'Options and candidates cannot change once votes have been cast.'
      using errcode = '42501';
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;
create trigger vote_options_30_guard before insert or update or delete on public.vote_options
  for each row execute function kelmar.vote_choices_guard();
create trigger vote_candidates_30_guard before insert or update or delete
  on public.vote_candidates for each row execute function kelmar.vote_choices_guard();

-- Audit rows carry their writer as stored, not as sent. A ballot's entry on an anonymous vote
-- names nobody and keeps only its day, in the trail and in the activity log alike; the
-- backend writes that activity entry itself.
create or replace function kelmar.vote_audit_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.actor_user_id := kelmar.vote_member_id();
    new.actor_name := kelmar.vote_actor_name(auth.uid());
    new.created_at := now();
  end if;
  if new.action in ('voted', 'updated_vote') and kelmar.vote_is_anonymous(new.vote_id) then
    new.actor_user_id := null;
    new.actor_name := 'Anonymous voter';
    new.description := case new.action when 'voted' then 'A ballot was submitted.'
                                       else 'A submitted ballot was updated.' end;
    new.created_at := kelmar.vote_anonymous_ballot_entry(new.vote_id, new.action, new.severity,
                                                         coalesce(new.created_at, now()));
  end if;
  return new;
end
$$;
create trigger vote_audit_logs_30_guard before insert on public.vote_audit_logs
  for each row execute function kelmar.vote_audit_guard();

revoke execute on function kelmar.agenda_item_in_meeting(uuid, uuid, uuid),
  kelmar.vote_has_ballots(uuid), kelmar.vote_is_anonymous(uuid),
  kelmar.vote_anonymous_ballot_entry(uuid, text, text, timestamptz) from public;
grant execute on function kelmar.agenda_item_in_meeting(uuid, uuid, uuid),
  kelmar.vote_has_ballots(uuid), kelmar.vote_is_anonymous(uuid),
  kelmar.vote_anonymous_ballot_entry(uuid, text, text, timestamptz)
  to authenticated, service_role;

create trigger votes_touch_updated_at before update on public.votes
  for each row execute function kelmar.touch_updated_at();

-- Policies --------------------------------------------------------------------------------------

create policy votes_select on public.votes for select to authenticated
  using (kelmar.is_voting_manager(association_id)
         or (status <> 'draft' and kelmar.is_vote_eligible(id, (select auth.uid()))));
create policy votes_insert on public.votes for insert to authenticated
  with check (kelmar.is_voting_manager(association_id));
create policy votes_update on public.votes for update to authenticated
  using (kelmar.is_voting_manager(association_id))
  with check (kelmar.is_voting_manager(association_id));
create policy votes_delete on public.votes for delete to authenticated
  using (kelmar.is_voting_manager(association_id));

do $$
declare
  t text;
begin
  foreach t in array array['vote_options', 'vote_candidates', 'vote_eligibility_rules'] loop
    execute format('create policy %I on public.%I for select to authenticated '
                   'using (kelmar.can_see_vote(vote_id))', t || '_select', t);
    execute format('create policy %I on public.%I for insert to authenticated '
                   'with check (kelmar.is_voting_manager(association_id))', t || '_insert', t);
    execute format('create policy %I on public.%I for update to authenticated '
                   'using (kelmar.is_voting_manager(association_id)) '
                   'with check (kelmar.is_voting_manager(association_id))', t || '_update', t);
    execute format('create policy %I on public.%I for delete to authenticated '
                   'using (kelmar.is_voting_manager(association_id))', t || '_delete', t);
  end loop;
end
$$;

create policy vote_results_select on public.vote_results for select to authenticated
  using (kelmar.may_see_results(vote_id));
revoke insert, update, delete on public.vote_results from anon, authenticated;

create policy vote_audit_logs_select on public.vote_audit_logs for select to authenticated
  using (kelmar.can_see_vote(vote_id));
create policy vote_audit_logs_insert on public.vote_audit_logs for insert to authenticated
  with check (kelmar.can_see_vote(vote_id)
              and (kelmar.is_voting_manager(association_id)
                   or (action in ('voted', 'updated_vote') and kelmar.holds_ballot(vote_id))));
revoke update, delete on public.vote_audit_logs from anon, authenticated;

revoke all on public.votes, public.vote_options, public.vote_candidates,
  public.vote_eligibility_rules, public.vote_results, public.vote_audit_logs from anon;
revoke all on public.vote_ballots from anon, authenticated;

select kelmar.restrict_writes_to_open_associations('public.votes');
select kelmar.restrict_writes_to_open_associations('public.vote_options');
select kelmar.restrict_writes_to_open_associations('public.vote_candidates');
select kelmar.restrict_writes_to_open_associations('public.vote_eligibility_rules');
select kelmar.restrict_writes_to_open_associations('public.vote_results');
select kelmar.restrict_writes_to_open_associations('public.vote_audit_logs');
select kelmar.restrict_writes_to_open_associations('public.vote_ballots');

select kelmar_meta.enable_realtime('public.votes'::regclass);
select kelmar_meta.enable_realtime('public.vote_options'::regclass);
select kelmar_meta.enable_realtime('public.vote_candidates'::regclass);
select kelmar_meta.enable_realtime('public.vote_eligibility_rules'::regclass);

-- Ballot views ----------------------------------------------------------------------------------

-- Owner of the ballot views: it reads the private ballots and nothing else.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'kelmar_ballots') then
    create role kelmar_ballots nologin noinherit;
  end if;
end
$$;
grant usage on schema public, kelmar to kelmar_ballots;
grant select on public.vote_ballots, public.votes to kelmar_ballots;
grant select (id) on public.associations to kelmar_ballots;
create policy vote_ballots_views on public.vote_ballots for select to kelmar_ballots using (true);
create policy votes_ballot_views on public.votes for select to kelmar_ballots using (true);
create policy associations_ballot_views on public.associations for select to kelmar_ballots
  using (true);
grant execute on function kelmar.can_see_vote(uuid), kelmar.may_see_results(uuid),
  kelmar.is_voting_manager(uuid) to kelmar_ballots;

-- Ballots as each viewer may read them: the viewer's own whole; on named votes the others with
-- their voters, their selections only where the outcome may be seen; on anonymous votes the
-- others with neither id, voter nor times, in the order of their selections, so that nothing
-- ties a choice to a voter.
-- The visibility of each vote is worked out once per read, for the votes that have ballots in
-- the caller's association (staff: every association), not once per ballot.
create view public.vote_responses with (security_barrier) as
  with flags as materialized (
    select v.id, v.is_anonymous, kelmar.may_see_results(v.id) as results
    from public.votes v
    where (v.association_id = kelmar.my_association_id() or kelmar.is_staff())
      and exists (select 1 from public.vote_ballots x where x.vote_id = v.id)
      and kelmar.can_see_vote(v.id)
  )
  select b.id, b.association_id, b.vote_id, b.voter_user_id, b.selected_option_ids,
         b.selected_candidate_ids, b.ranking, b.responded_at, b.created_at, b.updated_at
  from public.vote_ballots b
  where b.voter_user_id = auth.uid()
  union all
  select case when f.is_anonymous then null else b.id end, b.association_id, b.vote_id,
         case when f.is_anonymous then null else b.voter_user_id end,
         case when f.results then b.selected_option_ids else '{}'::uuid[] end,
         case when f.results then b.selected_candidate_ids else '{}'::uuid[] end,
         case when f.results then b.ranking else '{}'::uuid[] end,
         case when f.is_anonymous then null else b.responded_at end,
         case when f.is_anonymous then null else b.created_at end,
         case when f.is_anonymous then null else b.updated_at end
  from public.vote_ballots b
  join flags f on f.id = b.vote_id
  where b.voter_user_id is distinct from auth.uid()
  order by 3, 5, 6, 7;

-- Who voted, without what: for the vote's managers and staff.
create view public.vote_voters with (security_barrier) as
  select b.association_id, b.vote_id, b.voter_user_id
  from public.vote_ballots b
  where b.association_id in (select a.id from public.associations a
                             where (a.id = kelmar.my_association_id() or kelmar.is_staff())
                               and kelmar.is_voting_manager(a.id))
  order by b.vote_id, b.voter_user_id;

alter view public.vote_responses owner to kelmar_ballots;
alter view public.vote_voters owner to kelmar_ballots;
revoke all on public.vote_responses, public.vote_voters
  from public, anon, authenticated, service_role;
grant select on public.vote_responses, public.vote_voters to authenticated, service_role;

-- Results ---------------------------------------------------------------------------------------

-- Counts the stored ballots into one result row per option (per candidate for an election):
-- a ballot counts once for each choice it names, a candidate once even when named both as
-- selected and in the ranking; ranks by count, then ballot order; every entry with the highest
-- count above zero wins.
create or replace function kelmar.write_vote_results(p_vote_id uuid) returns integer
language plpgsql security definer set search_path = '' as $$
declare
  v_vote public.votes;
  v_total integer;
  v_rows integer;
begin
  select * into v_vote from public.votes x where x.id = p_vote_id for update;
  if not found then
    return 0;
  end if;
  delete from public.vote_results r where r.vote_id = p_vote_id;
  select count(*) into v_total from public.vote_ballots b where b.vote_id = p_vote_id;
  with counted as (
    select 'candidate'::text as kind, c.id, c.name as label, c.order_index,
           (select count(*) from public.vote_ballots b
            where b.vote_id = p_vote_id
              and (c.id = any (b.selected_candidate_ids) or c.id = any (b.ranking)))::integer n
    from public.vote_candidates c
    where c.vote_id = p_vote_id and v_vote.type = 'leadershipElection'
    union all
    select 'option', o.id, o.label, o.order_index,
           (select count(*) from public.vote_ballots b
            where b.vote_id = p_vote_id and o.id = any (b.selected_option_ids))::integer
    from public.vote_options o
    where o.vote_id = p_vote_id and v_vote.type is distinct from 'leadershipElection'
  ), ranked as (
    select c.*, row_number() over (order by c.n desc, c.order_index, c.id) as rank_index,
           max(c.n) over () as top
    from counted c
  )
  insert into public.vote_results (association_id, vote_id, result_type, reference_id, label,
                                   vote_count, percentage, rank_index, is_winner)
  select v_vote.association_id, p_vote_id, r.kind, r.id, r.label, r.n,
         case when v_total > 0 then r.n::numeric / v_total else 0 end, r.rank_index,
         r.n = r.top and r.top >= 1
  from ranked r;
  get diagnostics v_rows = row_count;
  return v_rows;
end
$$;
revoke execute on function kelmar.write_vote_results(uuid) from public;
grant execute on function kelmar.write_vote_results(uuid) to service_role;

create or replace function public.sync_vote_results(p_vote_id uuid) returns integer
language plpgsql security definer set search_path = '' as $$
declare
  v_association uuid;
begin
  select x.association_id into v_association from public.votes x where x.id = p_vote_id;
  if v_association is null or not kelmar.is_voting_manager(v_association) then
    raise exception 'Vote not found.' using errcode = 'P0002';
  end if;
  if not kelmar.caller_can_write() then
    raise exception 'association is not open' using errcode = '42501';
  end if;
  return kelmar.write_vote_results(p_vote_id);
end
$$;
revoke execute on function public.sync_vote_results(uuid) from public;
grant execute on function public.sync_vote_results(uuid) to authenticated, service_role;

-- Status advance by the schedule -------------------------------------------------------------------

-- Votes whose stored status the schedule has overtaken at `p_now`.
create or replace function kelmar.due_votes(p_now timestamptz) returns setof uuid
language sql stable security definer set search_path = '' as $$
  select x.id from public.votes x
  where x.status in ('scheduled', 'active') and x.end_at <= p_now
  union
  select x.id from public.votes x
  where x.status = 'scheduled' and x.start_at <= p_now
$$;

-- Moves one vote on by its schedule at `p_now`, only while its status is still the one read:
-- a passed end closes it (with its results), else a passed start opens it. The step that takes
-- effect is audited in the system's name, logged and announced to the vote's eligible members.
-- Returns the new status, or null when nothing changed.
create or replace function kelmar.advance_vote_status(p_vote_id uuid, p_now timestamptz)
returns text
language plpgsql security definer set search_path = '' as $$
declare
  v_vote public.votes;
  v_target text;
  v_title text;
  v_audit text;
  v_description text;
begin
  select * into v_vote from public.votes x where x.id = p_vote_id;
  if not found then
    return null;
  end if;
  if v_vote.status in ('scheduled', 'active') and v_vote.end_at <= p_now then
    v_target := 'closed';
  elsif v_vote.status = 'scheduled' and v_vote.start_at <= p_now then
    v_target := 'active';
  else
    return null;
  end if;

  update public.votes x
     set status = v_target, updated_at = p_now,
         published_at = case when v_target = 'active' then p_now else x.published_at end,
         closed_at = case when v_target = 'closed' then p_now else x.closed_at end
   where x.id = p_vote_id and x.status = v_vote.status;
  if not found then
    return null;
  end if;

  v_title := coalesce(nullif(v_vote.title, ''), 'Vote');
  if v_target = 'closed' then
    perform kelmar.write_vote_results(p_vote_id);
    v_audit := 'auto_closed';
    v_description := v_title || ' has closed automatically.';
  else
    v_audit := 'auto_started';
    v_description := v_title || ' is now live for voting.';
  end if;

  insert into public.vote_audit_logs (association_id, vote_id, actor_user_id, actor_name,
                                      action, description, severity)
  values (v_vote.association_id, p_vote_id, null, 'System', v_audit, v_description, 'info');
  insert into public.activity_logs (association_id, user_id, user_name, action, entity_type,
                                    entity_id, entity_name, description, metadata, icon_type,
                                    severity)
  values (v_vote.association_id, null, 'System',
          case v_target when 'closed' then 'complete' else 'schedule' end, 'election',
          p_vote_id::text, v_title, v_description,
          jsonb_build_object('vote_id', p_vote_id, 'vote_audit_action', v_audit),
          case v_target when 'closed' then 'election_end' else 'election_start' end, 'info');
  insert into public.notifications (user_id, association_id, type, title, message, data,
                                    action_url, action_type)
  select u, v_vote.association_id,
         case v_target when 'closed' then 'vote_closed' else 'vote_live' end, v_title,
         v_title || case v_target when 'closed' then ' has closed and results are ready.'
                                  else ' is now open for voting.' end,
         jsonb_build_object('vote_id', p_vote_id), '/voting/' || p_vote_id, 'vote_details'
  from kelmar.vote_eligible_user_ids(p_vote_id) u;
  return v_target;
end
$$;

-- Every due vote at `p_now`, in one call (tests, benchmarks); the periodic job runs
-- advance_vote_status per vote in its own transaction instead.
create or replace function kelmar.advance_vote_statuses(p_now timestamptz) returns integer
language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
  v_count integer := 0;
begin
  for v_id in select d from kelmar.due_votes(p_now) d loop
    if kelmar.advance_vote_status(v_id, p_now) is not null then
      v_count := v_count + 1;
    end if;
  end loop;
  return v_count;
end
$$;

revoke execute on function kelmar.due_votes(timestamptz),
  kelmar.advance_vote_status(uuid, timestamptz), kelmar.advance_vote_statuses(timestamptz)
  from public;
grant execute on function kelmar.due_votes(timestamptz),
  kelmar.advance_vote_status(uuid, timestamptz), kelmar.advance_vote_statuses(timestamptz)
  to service_role;
